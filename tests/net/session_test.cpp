// A host session against a machine that breaks the rules: whatever it
// sends out of place, of ships it does not fly, of frames far past the
// game's, in another version or malformed is dropped and counted, and it
// never takes a ship it was not given; once the game runs, only watchers
// are let in. Connections that never say hello, or never finish ENet's
// handshake, hold no ship and go after a few seconds, and one address holds
// only a few at once. Whole games of sessions in threads, each playing the
// frames on a state of its own: machines that agree play every frame with
// every ship's controls whatever they guessed; a game that goes out of step
// stops at the first frame whose digests differ, naming the part and a
// machine only when all the others agree against it; Escape while a
// machine waits for a late one ends the game at once there and at the
// Escape's frame on the others; a silent machine is named; and the stall
// figures count only the frames that came late, none on a round trip
// within rollback's reach. The last three show what the first version of
// the session got wrong about Escapes and bursts of final frames.
#include "net/session.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "relay.h"
#include "setup/headless_game.h"
#include "state/controls.h"

namespace skirmora::net {
namespace {

using Clock = std::chrono::steady_clock;

class Rogue {
 public:
  explicit Rogue(uint16_t port, uint32_t version = kProtocolVersion) {
    std::string error;
    transport_ = Transport::Connect({0x7F000001, port}, version, error);
    EXPECT_TRUE(transport_) << error;
  }
  void Send(const Message& m) {
    Buffer b;
    const size_t n = Encode(m, b);
    SendBytes(std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  void SendBytes(const std::vector<uint8_t>& bytes) {
    transport_->Send(0, bytes);
    transport_->Flush();
  }
  // Serves both ends until `done` holds (or two seconds pass); keeps what arrived.
  bool Until(Session& host, const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (!done()) {
      if (Clock::now() > end) return false;
      host.Poll(1);
      Transport::Event e;
      while (transport_->Poll(e, 1)) {
        if (e.Type == Transport::EventType::Connected) connected = true;
        if (e.Type == Transport::EventType::Disconnected) refused = e.Data, gone = true;
        if (e.Type == Transport::EventType::Received) {
          Message m;
          if (Decode(e.Bytes, m) == DecodeResult::Ok) received.push_back(m);
        }
      }
    }
    return true;
  }

  bool connected = false;
  bool gone = false;
  uint32_t refused = 0;
  std::vector<Message> received;

 private:
  std::unique_ptr<Transport> transport_;
};

constexpr uint64_t kRules = 0xABCDEF;

// Raw ENet connections from 127.0.0.1 that never say hello. Answering ones
// finish ENet's handshake and keep the connection alive; the others send
// their requests and never acknowledge the host's answer.
class Strangers {
 public:
  Strangers(uint16_t port, size_t count, bool answer) : answer_(answer) {
    EXPECT_EQ(enet_initialize(), 0);
    host_ = enet_host_create(nullptr, count, 1, 0, 0);
    EXPECT_NE(host_, nullptr);
    if (host_ == nullptr) return;
    host_->checksum = enet_crc32;  // as the host wants, or it hears nothing
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    for (size_t i = 0; i < count; ++i) enet_host_connect(host_, &to, 1, kProtocolVersion);
    enet_host_flush(host_);
  }
  ~Strangers() {
    if (host_ != nullptr) enet_host_destroy(host_);
    enet_deinitialize();
  }
  Strangers(const Strangers&) = delete;
  Strangers& operator=(const Strangers&) = delete;

  void Serve() {
    if (!answer_ || host_ == nullptr) return;
    ENetEvent e;
    while (enet_host_service(host_, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) ++connected;
      if (e.type == ENET_EVENT_TYPE_DISCONNECT) ++gone;
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    }
  }

  int connected = 0;
  int gone = 0;  // connections lost, and requests given up

 private:
  bool answer_;
  ENetHost* host_ = nullptr;
};

// Serves the host, the strangers if any and the clients until `done` holds or `limit` passes.
bool Serve(Session& host, Strangers* strangers, const std::vector<std::unique_ptr<Session>>& clients,
           const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done() && Clock::now() < end) {
    host.Poll(1);
    if (strangers != nullptr) strangers->Serve();
    for (const auto& c : clients) c->Poll(0);
  }
  return done();
}

std::unique_ptr<Session> JoinAt(uint16_t port) {
  std::string error;
  auto s = Session::Join({0x7F000001, port}, kRules, error);
  EXPECT_TRUE(s) << error;
  return s;
}

// The frames a session asks for, played on a state of its own: each part
// folds in every frame's controls, so that a frame played with other
// controls, or from another frame's state, gives other digests from there
// on. It records the controls of every frame made final.
class Ledger final : public FramePlayer {
 public:
  // Another game from frame `from` on: part `part` (kWorldPartNames + 1)
  // gains `by` in every frame played.
  void GoOff(uint32_t from, uint8_t part, uint8_t by) { offFrom_ = from, offPart_ = part, offBy_ = by; }

  void Play(const Masks& masks, bool shown) override {
    ++now_.Frame;
    for (size_t p = 0; p < kDigestParts; ++p) {
      uint64_t v = now_.Parts[p] ^ (p + 1);
      for (const uint16_t mask : masks) v = (v ^ mask) * 0x100000001B3ULL;
      now_.Parts[p] = v;
    }
    if (offFrom_ != 0 && now_.Frame >= offFrom_) now_.Parts[offPart_ - 1u] += offBy_;
    now_.Played = masks;
    (shown ? Shown : Unseen) += 1;
  }
  void Keep(uint32_t frame) override {
    EXPECT_EQ(now_.Frame, frame) << "kept as another frame";
    kept_[frame % kRewindSlots] = now_;
  }
  void Back(uint32_t frame) override {
    EXPECT_EQ(kept_[frame % kRewindSlots].Frame, frame) << "back to a frame no longer kept";
    now_ = kept_[frame % kRewindSlots];
  }
  Digest Final(uint32_t frame) override {
    const State& k = kept_[frame % kRewindSlots];
    EXPECT_EQ(k.Frame, frame) << "a frame made final no longer kept";
    EXPECT_EQ(frame, Finals.size() + 1) << "frames made final out of turn";
    Finals.push_back(k.Played);
    Digest d;
    uint64_t whole = 0xCBF29CE484222325ULL;
    for (size_t p = 0; p < kDigestParts; ++p) {
      d.Parts[p] = static_cast<uint8_t>(k.Parts[p]);
      whole = (whole ^ k.Parts[p]) * 0x100000001B3ULL;
    }
    d.Whole = static_cast<uint32_t>(whole ^ whole >> 32);
    return d;
  }

  std::vector<Masks> Finals;  // by frame, 1 at 0
  int64_t Shown = 0, Unseen = 0;

 private:
  struct State {
    uint32_t Frame = 0;
    std::array<uint64_t, kDigestParts> Parts{};
    Masks Played{};  // what the frame was played with
  };
  State now_;
  std::array<State, kRewindSlots> kept_{};
  uint32_t offFrom_ = 0;
  uint8_t offPart_ = 1, offBy_ = 0;
};

// Controls of `ship` from frame `first` on, and nothing else.
Inputs ControlsOf(int32_t ship, uint32_t first, std::vector<ControlRun> runs) {
  Inputs in;
  ShipControls& c = in.Ships[static_cast<size_t>(ship - 1)];
  c.First = first;
  for (const ControlRun& r : runs) c.Run[c.Runs++] = r;
  return in;
}

TEST(HostSession, DropsAndCountsWhatBreaksTheRules) {
  const uint16_t port = testing::FreeUdpPort();
  std::string error;
  auto host = Session::Host(port, kRules, 2, error);
  ASSERT_TRUE(host) << error;
  Rogue rogue(port);
  ASSERT_TRUE(rogue.Until(*host, [&] { return rogue.connected; }));

  // Before its hello: garbage, another version, and controls it has no ship for.
  rogue.SendBytes({1, 2, 3});
  std::vector<uint8_t> other(20, 0);
  other[0] = 'S', other[1] = 'k', other[2] = kProtocolVersion + 1, other[3] = 4;
  rogue.SendBytes(other);
  rogue.Send(ControlsOf(2, 1, {{0x001, 1}}));
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Dropped() == 3; }));
  EXPECT_EQ(host->Stats().Malformed, 1u);
  EXPECT_EQ(host->Stats().OtherVersion, 1u);
  EXPECT_EQ(host->Stats().Unexpected, 1u);
  EXPECT_EQ(host->Clients(), 0);

  // Its hello gives it ship 2; a second hello changes nothing.
  rogue.Send(Hello{kRules});
  rogue.Send(Hello{kRules});
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Unexpected == 2; }));
  EXPECT_TRUE(host->Full());
  ASSERT_TRUE(rogue.Until(*host, [&] { return !rogue.received.empty(); }));
  EXPECT_EQ(std::get<Welcome>(rogue.received[0]).Ship, 2);

  StartGame start;
  for (auto& ship : start.Bindings) ship.fill(0);
  for (size_t s = 0; s < 2; ++s) start.Bindings[s].fill(30);
  host->Begin(start);
  HeadlessGame game;
  Ledger frames;
  host->Attach(game.State, frames);
  host->SetScript([](uint32_t, KeyStateArray& keys) { keys.fill(0); });
  // In the game: controls of the host's ship and of a ship that does not
  // play, controls and digests of frames far past any the game has, a
  // start of its own and a welcome.
  constexpr uint32_t kFar = 1000;
  Inputs digests;
  digests.DigestsFrom = kFar;
  digests.DigestCount = 1;
  rogue.Send(ControlsOf(1, 1, {{0x001, 1}}));
  rogue.Send(ControlsOf(3, 1, {{0x001, 1}}));
  rogue.Send(ControlsOf(2, kFar, {{0x001, 1}}));
  rogue.Send(digests);
  rogue.Send(start);
  rogue.Send(Welcome{2, 2});
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Dropped() == 10; }));
  EXPECT_EQ(host->Stats().OutOfOrder, 2u);
  EXPECT_EQ(host->Stats().Unexpected, 6u);

  // Its own controls are taken, and the same again, as every datagram
  // carries them until the host says it has them, are no fault. (The
  // welcome after them, in order on the same channel, says when the host
  // has read them.)
  const Inputs own = ControlsOf(2, 1, {{0x001, 2}, {0x002, 1}});
  rogue.Send(own);
  rogue.Send(own);
  rogue.Send(Welcome{2, 2});
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Unexpected == 7; }));
  EXPECT_EQ(host->Stats().Dropped(), 11u);
  // The host's next datagram says it has them, and carries its own ship's.
  rogue.received.clear();
  ASSERT_TRUE(host->StepShown(game.State));
  const Inputs* heard = nullptr;
  ASSERT_TRUE(rogue.Until(*host, [&] {
    heard = nullptr;
    for (const Message& m : rogue.received) heard = heard != nullptr ? heard : std::get_if<Inputs>(&m);
    return heard != nullptr;
  }));
  EXPECT_EQ(heard->Known[1], 3u);
  EXPECT_EQ(heard->Ships[0].First, 1u);
  EXPECT_GE(heard->Ships[0].Count(), 1u);
  EXPECT_EQ(heard->Ships[1].Runs, 0) << "a client's own controls back to it";
  EXPECT_EQ(host->State(), Session::Phase::Playing);

  // A game under way takes no more players, but a watcher, who gets the start at once.
  Rogue late(port);
  ASSERT_TRUE(late.Until(*host, [&] { return late.connected; }));
  late.Send(Hello{kRules});
  ASSERT_TRUE(late.Until(*host, [&] { return late.gone; }));
  EXPECT_EQ(late.refused, kRefusedFull);
  Rogue watcher(port);
  ASSERT_TRUE(watcher.Until(*host, [&] { return watcher.connected; }));
  watcher.Send(Hello{kRules, true});
  ASSERT_TRUE(watcher.Until(*host, [&] { return watcher.received.size() >= 2; }));
  ASSERT_TRUE(std::holds_alternative<Welcome>(watcher.received[0]));
  EXPECT_EQ(std::get<Welcome>(watcher.received[0]).Ship, 0);
  ASSERT_TRUE(std::holds_alternative<StartGame>(watcher.received[1]));
  EXPECT_EQ(std::get<StartGame>(watcher.received[1]).ShipCount, 2);
  EXPECT_EQ(host->Watchers(), 1);
  EXPECT_EQ(host->State(), Session::Phase::Playing);
}

TEST(HostSession, RefusesOtherRulesAndOtherVersionsBeforeTheGame) {
  const uint16_t port = testing::FreeUdpPort();
  std::string error;
  auto host = Session::Host(port, kRules, 3, error);
  ASSERT_TRUE(host) << error;
  Rogue otherRules(port);
  ASSERT_TRUE(otherRules.Until(*host, [&] { return otherRules.connected; }));
  otherRules.Send(Hello{kRules + 1});
  ASSERT_TRUE(otherRules.Until(*host, [&] { return otherRules.gone; }));
  EXPECT_EQ(otherRules.refused, kRefusedVersion);

  Rogue otherVersion(port, kProtocolVersion + 1);
  ASSERT_TRUE(otherVersion.Until(*host, [&] { return otherVersion.gone; }));
  EXPECT_EQ(otherVersion.refused, kRefusedVersion);
  EXPECT_EQ(host->Clients(), 0);
}

// A full game and a ship count lowered under a client are different news:
// the client is told which ship went.
TEST(HostSession, LoweringTheShipCountTellsTheClientsItDropsWhichShipWent) {
  const uint16_t port = testing::FreeUdpPort();
  std::string error;
  auto host = Session::Host(port, kRules, 4, error);
  ASSERT_TRUE(host) << error;
  std::vector<std::unique_ptr<Session>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(JoinAt(port));
    ASSERT_TRUE(Serve(
        *host, nullptr, clients, [&] { return clients.back()->Welcomed(); }, std::chrono::seconds(3)));
  }
  host->SetShipCount(2);
  const auto failed = [&] {
    return clients[1]->State() == Session::Phase::Failed && clients[2]->State() == Session::Phase::Failed;
  };
  ASSERT_TRUE(Serve(*host, nullptr, clients, failed, std::chrono::seconds(3)));
  EXPECT_EQ(clients[1]->Problem(), "The host lowered the ship count: ship 3 is no more");
  EXPECT_EQ(clients[2]->Problem(), "The host lowered the ship count: ship 4 is no more");
  EXPECT_EQ(clients[0]->State(), Session::Phase::Lobby) << clients[0]->Problem();
  EXPECT_EQ(host->Clients(), 1);
}

TEST(HostSession, ConnectionsWithoutAHelloHoldNoShipAndGoAfterTheirDeadline) {
  const std::chrono::milliseconds deadline(std::max(kHelloMs, kHandshakeMs) + 5000);
  struct Case {
    const char* Name;
    bool Answer;
  };
  for (const Case& c : {Case{"connected, but never a hello", true}, Case{"the handshake never finished", false}}) {
    SCOPED_TRACE(c.Name);
    const uint16_t port = testing::FreeUdpPort();
    std::string error;
    auto host = Session::Host(port, kRules, 4, error);
    ASSERT_TRUE(host) << error;
    std::vector<std::unique_ptr<Session>> clients;
    // One short of what this address may hold: room for an honest client.
    constexpr int32_t n = kConnectionsPerAddress - 1;
    Strangers strangers(port, n, c.Answer);
    ASSERT_TRUE(Serve(
        *host, &strangers, clients, [&] { return host->Connections() == n && (!c.Answer || strangers.connected == n); },
        std::chrono::seconds(5)));
    EXPECT_EQ(host->Clients(), 0);
    EXPECT_FALSE(host->Full());

    // Three ships are free, whoever else is connected.
    clients.push_back(JoinAt(port));
    ASSERT_TRUE(Serve(
        *host, &strangers, clients, [&] { return clients[0]->Ship() != 0; }, std::chrono::seconds(5)))
        << clients[0]->Problem();
    EXPECT_EQ(clients[0]->Ship(), 2);
    EXPECT_EQ(host->Clients(), 1);
    EXPECT_FALSE(host->Full());

    // The strangers go; the client that said hello stays.
    ASSERT_TRUE(Serve(
        *host, &strangers, clients, [&] { return host->Connections() == 1 && (!c.Answer || strangers.gone == n); },
        deadline))
        << host->Connections() << " connections";
    EXPECT_EQ(host->Clients(), 1);
    EXPECT_EQ(clients[0]->State(), Session::Phase::Lobby) << clients[0]->Problem();
  }
}

TEST(HostSession, AFloodFromOneAddressHoldsOnlyAFewConnectionsAndLeavesTheHostOpen) {
  struct Case {
    const char* Name;
    bool Answer;
  };
  for (const Case& c : {Case{"requests that finish the handshake", true}, Case{"requests left half open", false}}) {
    SCOPED_TRACE(c.Name);
    const uint16_t port = testing::FreeUdpPort();
    std::string error;
    auto host = Session::Host(port, kRules, 2, error);
    ASSERT_TRUE(host) << error;
    std::vector<std::unique_ptr<Session>> clients;
    int32_t most = 0;
    {
      // More requests than the host has room for, all from 127.0.0.1.
      Strangers flood(port, 2 * kMaxConnections, c.Answer);
      // Long enough for the first ones to reach their deadline and others to follow.
      Serve(
          *host, &flood, clients,
          [&] {
            most = std::max(most, host->Connections());
            return false;
          },
          std::chrono::milliseconds(std::max(kHelloMs, kHandshakeMs) + 1500));
      EXPECT_EQ(most, kConnectionsPerAddress);
      EXPECT_EQ(host->Clients(), 0);
    }
    // Once the flood stops, its last connections go in their own time.
    ASSERT_TRUE(Serve(
        *host, nullptr, clients, [&] { return host->Connections() == 0; }, std::chrono::seconds(10)))
        << host->Connections() << " connections";
    clients.push_back(JoinAt(port));
    ASSERT_TRUE(Serve(
        *host, nullptr, clients, [&] { return clients[0]->Ship() != 0; }, std::chrono::seconds(5)))
        << clients[0]->Problem();
    EXPECT_EQ(clients[0]->Ship(), 2);
    EXPECT_TRUE(host->Full());
  }
}

constexpr uint32_t kLoopback = 0x7F000001;

// What a player presses in these games: one control of its ship at a time,
// another every three frames, so that a guess that holds the last known
// controls is often wrong.
uint16_t Pressed(int32_t ship, uint32_t frame) {
  return static_cast<uint16_t>(1u << ((frame / 3 + static_cast<uint32_t>(ship)) % kNetControls));
}

// The keys of Pressed() for `ship` on `game`'s bindings, and Escape from frame `escape` on (0: never).
std::function<void(uint32_t, KeyStateArray&)> Presses(const Game& game, int32_t ship, uint32_t escape = 0) {
  return [ship, &game, escape](uint32_t frame, KeyStateArray& keys) {
    keys.fill(0);
    if (escape != 0 && frame >= escape) keys[kEscapeCode] = 128;
    if (ship == 0) return;
    const uint16_t mask = Pressed(ship, frame);
    for (size_t c = 0; c < kControls.size(); ++c) {
      if ((mask & 1u << c) != 0) keys[static_cast<size_t>(game.World.Ships[ship].*kControls[c].Field)] = 128;
    }
  };
}

struct GameOptions {
  int32_t Ships = 2;
  int32_t Watchers = 0;
  uint32_t Frames = 0;  // 0: no end
  uint8_t InputDelay = kInputDelay;
  uint16_t Port = 0;      // the host's, 0 for a free one
  uint16_t JoinPort = 0;  // where the clients join (a relay's), 0 for the host's
};

// A game under way: machine 0 is the host, machine m below Ships flies ship
// m + 1, and the rest watch. Each plays its frames on a Ledger of its own,
// and each player presses Pressed() for its ship.
class Network {
 public:
  explicit Network(const GameOptions& o) {
    const uint16_t port = o.Port != 0 ? o.Port : testing::FreeUdpPort();
    std::string error;
    Add(Session::Host(port, kRules, o.Ships, error), error);
    const Endpoint at{kLoopback, o.JoinPort != 0 ? o.JoinPort : port};
    const auto end = Clock::now() + std::chrono::seconds(10);
    for (int32_t m = 1; m < o.Ships + o.Watchers && machines_.back()->Net; ++m) {
      Add(Session::Join(at, kRules, error, m >= o.Ships), error);
      // One at a time, so that each takes the next ship.
      while (machines_.back()->Net && !machines_.back()->Net->Welcomed() && Clock::now() < end) PollAll();
    }
    if (!All(Session::Phase::Lobby) || !At(0).Full()) return;
    StartGame start;
    start.ShipCount = static_cast<uint8_t>(o.Ships);
    start.Frames = o.Frames;
    start.InputDelay = o.InputDelay;
    for (auto& ship : start.Bindings) ship.fill(0);
    for (int32_t s = 0; s < o.Ships; ++s) start.Bindings[static_cast<size_t>(s)].fill(static_cast<uint8_t>(30 + s));
    At(0).Begin(start);
    while (!All(Session::Phase::Playing) && Clock::now() < end) PollAll();
    for (auto& m : machines_) {
      m->Net->Attach(m->Platform.State, m->Frames);
      m->Net->SetScript(Presses(m->Platform.State, m->Net->Ship()));
    }
  }

  bool All(Session::Phase phase) const {
    return std::all_of(machines_.begin(), machines_.end(),
                       [phase](const auto& m) { return m->Net && m->Net->State() == phase; });
  }
  size_t Size() const { return machines_.size(); }
  Session& At(size_t m) { return *machines_[m]->Net; }
  Game& GameOf(size_t m) { return machines_[m]->Platform.State; }
  Ledger& FramesOf(size_t m) { return machines_[m]->Frames; }

  // Runs `play(m)` for every machine at once, each on a thread of its own.
  void Together(const std::function<void(size_t)>& play) {
    std::vector<std::thread> threads;
    for (size_t m = 1; m < Size(); ++m) threads.emplace_back(play, m);
    play(0);
    for (std::thread& t : threads) t.join();
  }
  // Shows frames until the game is over on machine `m`, or `limit` passes.
  void PlayToTheEnd(size_t m, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = Clock::now() + limit;
    while (At(m).StepShown(GameOf(m)) && Clock::now() < end) {
    }
  }
  // The same at 75 frames a second, as the real program shows them.
  void PlayToTheEndOnTime(size_t m, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto start = Clock::now();
    for (int f = 1; At(m).StepShown(GameOf(m)) && Clock::now() < start + limit; ++f) {
      std::this_thread::sleep_until(start + f * LateFrames::kFramePeriod);
    }
  }

 private:
  struct Machine {
    std::unique_ptr<Session> Net;
    HeadlessGame Platform;
    Ledger Frames;
  };
  void Add(std::unique_ptr<Session> session, const std::string& error) {
    EXPECT_TRUE(session) << error;
    machines_.push_back(std::make_unique<Machine>());
    machines_.back()->Net = std::move(session);
  }
  void PollAll() {
    for (auto& m : machines_) {
      if (m->Net) m->Net->Poll(1);
    }
  }
  std::vector<std::unique_ptr<Machine>> machines_;
};

// A message without the addresses in its names, which only the host knows.
std::string WithoutAddresses(std::string text) {
  for (size_t open = text.find(" ("); open != std::string::npos; open = text.find(" (", open)) {
    const size_t close = text.find(')', open);
    if (close == std::string::npos) break;
    text.erase(open, close + 1 - open);
  }
  return text;
}

// Every address in `text` is one of 127.0.0.1's ports.
bool LoopbackAddressesOnly(const std::string& text) {
  for (size_t open = text.find(" ("); open != std::string::npos; open = text.find(" (", open + 1)) {
    const size_t close = text.find(')', open);
    const std::string address = text.substr(open + 2, close - open - 2);
    const std::string prefix = "127.0.0.1:";
    if (close == std::string::npos || !address.starts_with(prefix) || address.size() == prefix.size() ||
        address.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
      return false;
    }
  }
  return true;
}

TEST(Rollback, MachinesThatAgreePlayEveryFrameWithEveryShipsControlsWhateverTheyGuessed) {
  constexpr uint32_t kFrames = 300;
  Network net({.Ships = 3, .Watchers = 1, .Frames = kFrames, .InputDelay = 0});
  ASSERT_TRUE(net.All(Session::Phase::Playing));
  // Ship 3's machine is slow: the others run ahead of it on guesses, and go back.
  net.Together([&net](size_t m) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (net.At(m).StepShown(net.GameOf(m)) && Clock::now() < end) {
      if (m == 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    net.At(m).Close();
  });
  for (size_t m = 0; m < net.Size(); ++m) {
    SCOPED_TRACE("machine " + std::to_string(m));
    const Session& s = net.At(m);
    EXPECT_EQ(s.State(), Session::Phase::Ended) << s.Problem();
    EXPECT_EQ(s.HowItEnded(), Session::Ending::LastFrame);
    EXPECT_EQ(s.EndFrame(), kFrames);
    if (!s.Watching()) {
      EXPECT_EQ(s.Stats().Frames, kFrames);
    }
    const std::vector<Masks>& finals = net.FramesOf(m).Finals;
    ASSERT_EQ(finals.size(), kFrames);
    ASSERT_GE(s.ConfirmedControls().size(), kFrames);
    for (uint32_t f = 1; f <= kFrames; ++f) {
      const Masks pressed = {Pressed(1, f), Pressed(2, f), Pressed(3, f), 0};
      ASSERT_EQ(finals[f - 1], pressed) << "frame " << f;
      ASSERT_EQ(s.ConfirmedControls()[f - 1], pressed) << "frame " << f;
    }
  }
  for (size_t m = 0; m < 2; ++m) {
    EXPECT_GT(net.At(m).Stats().Rollbacks, 0) << "machine " << m;
    EXPECT_GT(net.FramesOf(m).Unseen, 0) << "machine " << m;
  }
}

TEST(Rollback, MachinesThatComputeAnotherGameStopAtTheFirstFrameTheyDiffer) {
  constexpr uint32_t kFrom = 40;
  struct Off {
    size_t Machine;
    uint8_t By;  // how much more its part gains each frame
  };
  struct Case {
    int32_t Ships;
    uint8_t Part;  // kWorldPartNames + 1
    std::vector<Off> Offs;
    std::string Problem;  // what every machine says
  };
  const auto at = [](const char* part) {
    return std::string("The game went out of step at frame 40 in the ") + part + ": ";
  };
  const std::string none = "; no majority tells which game is right";
  const Case cases[] = {
      // Of two machines either may be wrong.
      {2, 1, {{1, 1}}, at("ships") + "the host and ship 2's machine computed different games" + none},
      // Two agree against one: that one is wrong, whether client or host.
      {3, 3, {{2, 1}}, at("sparks") + "the host and ship 2's machine agree; ship 3's machine computed another game"},
      {3,
       7,
       {{0, 1}},
       at("frame number") + "ship 2's machine and ship 3's machine agree; the host computed another game"},
      {4,
       2,
       {{3, 1}},
       at("projectiles") +
           "the host, ship 2's machine and ship 3's machine agree; ship 4's machine computed another game"},
      // Two against two, or against two games of their own: no majority.
      {4,
       4,
       {{2, 1}, {3, 1}},
       at("random source") + "the host and ship 2's machine agree; ship 3's machine and ship 4's machine agree" + none},
      {4,
       5,
       {{2, 1}, {3, 2}},
       at("sound rings") +
           "the host and ship 2's machine agree; ship 3's machine and ship 4's machine each computed another game" +
           none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Problem);
    Network net({.Ships = c.Ships});
    ASSERT_TRUE(net.All(Session::Phase::Playing));
    for (const Off& off : c.Offs) net.FramesOf(off.Machine).GoOff(kFrom, c.Part, off.By);
    // On time, as the real program plays; a burst of frames made final at
    // once has a test of its own below.
    net.Together([&net](size_t m) { net.PlayToTheEndOnTime(m); });
    for (size_t m = 0; m < net.Size(); ++m) {
      SCOPED_TRACE("machine " + std::to_string(m));
      EXPECT_EQ(net.At(m).State(), Session::Phase::Failed);
      EXPECT_EQ(WithoutAddresses(net.At(m).Problem()), c.Problem);
      EXPECT_TRUE(LoopbackAddressesOnly(net.At(m).Problem())) << net.At(m).Problem();
      EXPECT_EQ(net.At(m).OutOfStepFrame(), kFrom);
    }
  }
}

// A client that makes many frames final at once, here as the host's
// controls come in a burst after it has shown frames ahead on guesses,
// sends all their digests over its next datagrams, so the host still
// compares every frame and names the first that differs.
TEST(Rollback, AGameOutOfStepStopsAtItsFirstFrameThoughAMachineMadeManyFinalAtOnce) {
  constexpr uint32_t kFrom = 8;
  Network net({.Ships = 2});
  ASSERT_TRUE(net.All(Session::Phase::Playing));
  net.FramesOf(1).GoOff(kFrom, 1, 1);
  net.Together([&net](size_t m) {
    if (m == 1) return net.PlayToTheEndOnTime(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    net.PlayToTheEnd(m);
  });
  for (size_t m = 0; m < net.Size(); ++m) {
    SCOPED_TRACE("machine " + std::to_string(m));
    EXPECT_EQ(WithoutAddresses(net.At(m).Problem()),
              "The game went out of step at frame 8 in the ships: the host and ship 2's machine computed different "
              "games; no majority tells which game is right");
    EXPECT_EQ(net.At(m).OutOfStepFrame(), kFrom);
  }
}

// The late machine shows kFrames frames and then does nothing, not even
// serve its network, as a machine stopped in a debugger, until the
// waiter's game is over; then it plays on at 75 frames a second, as the
// real one does. Every other machine plays on as fast as it can, the waiter
// until it waits, asking its while-waiting hook, and each leaves once its
// game is over, as the launch does.
struct Stall {
  static constexpr uint32_t kFrames = 10;
  // When the waiter leaves (Close): as soon as its game is over, or once
  // the late machine's is over too.
  enum class Leave { AtOnce, AfterTheLateOne };
  struct Hook {
    int Calls = 0;  // once the late machine has stopped
    std::string FirstText;
    Clock::time_point FirstTextAt{}, EscapedAt{}, EndedAt{};
  };
  Network& Net;
  size_t Waiter, Late;
  std::vector<Hook> Hooks;  // by machine
  std::atomic<bool> Stopped{false};
  std::atomic<bool> Resume{false};
  std::atomic<bool> LateOver{false};
  Clock::time_point StoppedAt{};

  Stall(Network& net, size_t waiter, size_t late) : Net(net), Waiter(waiter), Late(late), Hooks(net.Size()) {}

  // `escapeAt`: the waiter's hook call that answers Escape, 0 for none.
  void Play(int escapeAt, Leave leave = Leave::AtOnce) {
    for (size_t m = 0; m < Net.Size(); ++m) {
      Net.At(m).SetWhileWaiting([this, m, escapeAt](const std::string& text) {
        if (!Stopped) return false;  // another thread slow to start, not the stall
        Hook& h = Hooks[m];
        ++h.Calls;
        if (!text.empty() && h.FirstText.empty()) h.FirstText = text, h.FirstTextAt = Clock::now();
        if (m != Waiter || h.Calls != escapeAt) return false;
        h.EscapedAt = Clock::now();
        return true;
      });
    }
    const auto until = [](const std::atomic<bool>& flag) {
      const auto end = Clock::now() + std::chrono::seconds(20);
      while (!flag && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Net.Together([&](size_t m) {
      if (m == Late) {
        for (uint32_t f = 0; f < kFrames; ++f) EXPECT_TRUE(Net.At(m).StepShown(Net.GameOf(m)));
        StoppedAt = Clock::now();
        Stopped = true;
        until(Resume);
        const Clock::time_point back = Clock::now();
        for (int f = 1; Net.At(m).StepShown(Net.GameOf(m)) && f < 1000; ++f) {
          std::this_thread::sleep_until(back + f * LateFrames::kFramePeriod);
        }
      }
      Net.PlayToTheEnd(m);
      Hooks[m].EndedAt = Clock::now();
      if (m == Late) LateOver = true;
      if (m == Waiter) Resume = true;
      if (m == Waiter && leave == Leave::AfterTheLateOne) until(LateOver);
      Net.At(m).Close();
    });
  }
};

// The waiter shows kMostAhead frames past the late machine's last controls,
// which are an input delay past its last frame, and reads its own an input
// delay further: its Escape goes with the frame after.
constexpr uint32_t kStallEscape = Stall::kFrames + kInputDelay + kMostAhead + kInputDelay + 2;

TEST(Rollback, EscapeWhileWaitingForALateMachineEndsTheGameAtOnceThereAndAtItsFrameEverywhere) {
  using Leave = Stall::Leave;
  struct Case {
    const char* Name;
    int32_t Ships;
    size_t Waiter, Late;
    Leave Leaves;
  };
  const Case cases[] = {
      // The host leaves only once the late client is back (a client whose
      // host leaves as it catches up has a test of its own below).
      {"the host waits for the client", 2, 0, 1, Leave::AfterTheLateOne},
      // The host has the client's controls up to its Escape: the client's
      // leaving while the host catches up is no failure.
      {"the client waits for the host", 2, 1, 0, Leave::AtOnce},
      // The host waits for ship 3 too, and hears ship 2's Escape.
      {"a client waits for another through the host", 3, 1, 2, Leave::AtOnce},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Network net({.Ships = c.Ships});
    ASSERT_TRUE(net.All(Session::Phase::Playing));
    Stall stall(net, c.Waiter, c.Late);
    stall.Play(5, c.Leaves);
    ASSERT_TRUE(stall.Stopped);
    const Stall::Hook& hook = stall.Hooks[c.Waiter];
    EXPECT_EQ(hook.Calls, 5);  // asked again and again while it waited
    EXPECT_LT(hook.EndedAt - hook.EscapedAt, std::chrono::milliseconds(100));
    for (size_t m = 0; m < net.Size(); ++m) {
      SCOPED_TRACE("machine " + std::to_string(m));
      const Session& s = net.At(m);
      EXPECT_EQ(s.State(), Session::Phase::Ended) << s.Problem();
      EXPECT_EQ(s.HowItEnded(), Session::Ending::Escape);
      EXPECT_EQ(s.EndFrame(), kStallEscape);
      // Every frame before the Escape, and none after, played for good.
      if (m != c.Waiter) {
        EXPECT_EQ(net.FramesOf(m).Finals.size(), kStallEscape - 1);
      }
    }
  }
}

// The client, back from its stall, has every control of the host's up to
// the host's Escape, and the host leaves once the client has said so: the
// client judges the leaving by the host's controls it has, not by the
// frames confirmed, which wait for its own too, still read a frame at a
// time, and plays on to the Escape.
TEST(Rollback, AClientCatchingUpWithItsHostsEscapeEndsThereThoughTheHostLeaves) {
  Network net({.Ships = 2});
  ASSERT_TRUE(net.All(Session::Phase::Playing));
  Stall stall(net, 0, 1);
  stall.Play(5, Stall::Leave::AtOnce);
  for (size_t m = 0; m < net.Size(); ++m) {
    SCOPED_TRACE("machine " + std::to_string(m));
    EXPECT_EQ(net.At(m).State(), Session::Phase::Ended) << net.At(m).Problem();
    EXPECT_EQ(net.At(m).HowItEnded(), Session::Ending::Escape);
    EXPECT_EQ(net.At(m).EndFrame(), kStallEscape);
  }
}

// A machine ahead that has another's Escape for frame 20 shows no frame from
// 20 on while the slowest machine's controls of the frames before are still
// missing: none of them would ever be played for good.
TEST(Rollback, NoMachineShowsAFrameAtOrPastAnEscapeItHas) {
  constexpr uint32_t kEscape = 20;
  Network net({.Ships = 3});
  ASSERT_TRUE(net.All(Session::Phase::Playing));
  net.At(1).SetScript(Presses(net.GameOf(1), 2, kEscape));
  // Ship 3's machine starts late and plays slowly, so that the Escape is
  // surely in everywhere long before any machine could reach frame 20; the
  // others are held back by it, not by the Escape, until the Escape is in.
  net.Together([&net](size_t m) {
    if (m == 2) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (net.At(m).StepShown(net.GameOf(m)) && Clock::now() < end) {
      if (m == 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    net.At(m).Close();
  });
  for (size_t m = 0; m < net.Size(); ++m) {
    SCOPED_TRACE("machine " + std::to_string(m));
    EXPECT_EQ(net.At(m).HowItEnded(), Session::Ending::Escape) << net.At(m).Problem();
    EXPECT_EQ(net.At(m).EndFrame(), kEscape);
    EXPECT_LT(net.At(m).Stats().Frames, kEscape);
    EXPECT_LT(net.FramesOf(m).Shown, kEscape);
  }
}

struct SilenceCase {
  const char* Name;
  int32_t Ships;
  size_t Waiter, Late;
  uint32_t LimitMs;
  // By machine: what it waits for, then why the game ended (the late
  // machine's once it plays again), without the addresses.
  std::vector<std::string> Waiting, Problem;
};

void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.Name; }

class Silence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(Silence, AMachineSilentPastTheLimitEndsTheGameNamedWithTheHookAskedAllAlong) {
  const SilenceCase& c = GetParam();
  Network net({.Ships = c.Ships});
  ASSERT_TRUE(net.All(Session::Phase::Playing));
  Stall stall(net, c.Waiter, c.Late);
  stall.Play(0);
  ASSERT_TRUE(stall.Stopped);
  const Stall::Hook& hook = stall.Hooks[c.Waiter];
  const auto waited = hook.EndedAt - stall.StoppedAt;
  EXPECT_GE(waited, std::chrono::milliseconds(c.LimitMs - 50));
  EXPECT_LT(waited, std::chrono::milliseconds(c.LimitMs + 1000));
  // A few milliseconds apart, the window kept alive all along.
  EXPECT_GT(hook.Calls, static_cast<int>(c.LimitMs / 10));
  for (size_t m = 0; m < net.Size(); ++m) {
    SCOPED_TRACE("machine " + std::to_string(m));
    const Session& s = net.At(m);
    EXPECT_EQ(s.State(), Session::Phase::Failed);
    EXPECT_EQ(WithoutAddresses(s.Problem()), c.Problem[m]);
    EXPECT_TRUE(LoopbackAddressesOnly(s.Problem())) << s.Problem();
    if (m == c.Late) continue;
    // Shown only after a second's wait.
    EXPECT_EQ(WithoutAddresses(stall.Hooks[m].FirstText), c.Waiting[m]);
    EXPECT_TRUE(LoopbackAddressesOnly(stall.Hooks[m].FirstText)) << stall.Hooks[m].FirstText;
    EXPECT_GE(stall.Hooks[m].FirstTextAt - stall.StoppedAt, std::chrono::milliseconds(900));
  }
}

// The frame each names: the first the late machine's controls are missing
// from, an input delay past its last frame shown.
const std::string kLostAt = " at frame " + std::to_string(Stall::kFrames + kInputDelay + 1);

const SilenceCase kSilenceCases[] = {
    {"AClient",
     3,
     0,
     2,
     kSilenceMs,
     {"Waiting for ship 3's machine", "Waiting for the host", ""},
     {"Lost the connection to ship 3's machine" + kLostAt, "The host lost the connection to ship 3's machine" + kLostAt,
      "The host lost the connection to ship 3's machine" + kLostAt}},
    {"TheHost",
     2,
     1,
     0,
     kHostSilenceMs,
     {"", "Waiting for the host"},
     {"Ship 2's machine lost the connection to the host" + kLostAt, "Lost the connection to the host" + kLostAt}},
};

INSTANTIATE_TEST_SUITE_P(Rollback, Silence, ::testing::ValuesIn(kSilenceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StallFigures, CountFramesLateAgainstSeventyFiveFramesASecond) {
  using ms = std::chrono::duration<double, std::milli>;
  const double p = ms(LateFrames::kFramePeriod).count();
  struct Case {
    const char* Name;
    std::vector<std::pair<double, double>> Frames;  // when each asked and had its controls, in ms
    int64_t Stalls;
    double StalledMs, LongestMs;
  };
  // `n` frames asked a frame apart from `from`, each in `wait` ms after it asks.
  const auto paced = [p](int n, double from, const std::function<double(int)>& wait) {
    std::vector<std::pair<double, double>> f;
    for (int i = 0; i < n; ++i) f.push_back({from + i * p, from + i * p + wait(i)});
    return f;
  };
  const auto join = [](std::vector<std::pair<double, double>> a, const std::vector<std::pair<double, double>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Each frame asked the moment the one before could play, its controls 40 ms later.
  std::vector<std::pair<double, double>> slow;
  for (int i = 0; i < 20; ++i) slow.push_back({i * 40.0, i * 40.0 + 40});
  const Case cases[] = {
      {"a client waits a little for its host every frame", paced(300, 0, [](int i) { return 6.0 + (i % 7) * 1.1; }), 0,
       0, 0},
      {"frame 1 waits for the others to start", join({{0, 800}}, paced(49, 800, [](int) { return 5.0; })), 0, 0, 0},
      // 100 ms for frame 5, which had its slot's 13.3 ms; the frames after it
      // run on a schedule moved on, waiting a little each.
      {"a stall counts once",
       join(paced(5, 0, [](int i) { return i == 4 ? 100.0 : 0; }), paced(5, 4 * p + 100, [](int) { return 2.0; })), 1,
       100 - p, 100 - p},
      // Behind by 60 ms for its own reasons at frame 5, with its controls in;
      // then on from there, waiting a little each frame.
      {"a machine behind without waiting is no stall",
       join(join(paced(4, 0, [](int) { return 0.0; }), {{4 * p + 60, 4 * p + 60}}),
            paced(5, 4 * p + 60, [](int) { return 3.0; })),
       0, 0, 0},
      {"a slow network stalls every frame", slow, 19, p + 18 * (40 - p), 40 - p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LateFrames late;
    NetStats stats;
    const Clock::time_point zero = Clock::now();
    const auto at = [zero](double t) { return zero + std::chrono::duration_cast<Clock::duration>(ms(t)); };
    for (size_t i = 0; i < c.Frames.size(); ++i) {
      late.Count(static_cast<uint32_t>(i + 1), at(c.Frames[i].first), at(c.Frames[i].second), stats);
    }
    EXPECT_EQ(stats.Stalls, c.Stalls);
    EXPECT_NEAR(stats.StalledSeconds * 1000, c.StalledMs, 1e-3);
    EXPECT_NEAR(stats.LongestStall * 1000, c.LongestMs, 1e-3);
  }
}

TEST(StallFigures, RollbackHidesARoundTripWithinItsReachAndALongerOneStalls) {
  // Both machines keep 75 frames a second, as skirmora-replay --fps 75 does.
  constexpr int kFrames = 100;
  struct Case {
    const char* Name;
    int32_t OneWayMs;
    bool Stalls;
  };
  // A machine shows kMostAhead frames past the controls it has of the
  // other, which come an input delay early: a trip shorter than that each
  // way plays on time, and 300 ms is longer.
  static_assert(300 * 75 / 1000 > kMostAhead + kInputDelay);
  const Case cases[] = {
      {"direct", 0, false},
      {"40 ms each way", 40, false},
      {"300 ms each way", 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint16_t port = testing::FreeUdpPort();
    std::unique_ptr<testing::Relay> relay;
    uint16_t joinPort = port;
    if (c.OneWayMs > 0) {
      joinPort = testing::FreeUdpPort();
      relay = std::make_unique<testing::Relay>(joinPort, port, testing::Weather{0, 0, c.OneWayMs, c.OneWayMs});
    }
    Network net({.Ships = 2, .Port = port, .JoinPort = joinPort});
    ASSERT_TRUE(net.All(Session::Phase::Playing));
    std::array<double, 2> seconds{};
    net.Together([&](size_t m) {
      const Clock::time_point start = Clock::now();
      for (int f = 0; f < kFrames; ++f) {
        std::this_thread::sleep_until(start + f * LateFrames::kFramePeriod);
        if (!net.At(m).StepShown(net.GameOf(m))) break;
      }
      seconds[m] = std::chrono::duration<double>(Clock::now() - start).count();
      net.At(m).Close();
    });
    for (size_t m = 0; m < 2; ++m) {
      SCOPED_TRACE(m == 0 ? "host" : "client");
      const NetStats stats = net.At(m).Stats();
      ASSERT_EQ(stats.Frames, kFrames) << net.At(m).Problem();
      if (!c.Stalls) {
        EXPECT_LE(stats.Stalls, kFrames / 20);
        // What the delay costs is frames played again, not time.
        if (c.OneWayMs > 0) {
          EXPECT_GT(stats.Rollbacks, 0);
        }
        continue;
      }
      EXPECT_GE(stats.Stalls, kFrames / 10);
      // Only what the game lost against 75 frames a second, not every wait.
      EXPECT_LE(stats.StalledSeconds, seconds[m] - (kFrames - 3) / 75.0);
      EXPECT_GT(stats.StalledSeconds, 0.1);
    }
  }
}

}  // namespace
}  // namespace skirmora::net
