// A host session against a machine that breaks the rules: whatever it
// sends out of place, out of order, in another version or malformed is
// dropped and counted, and it never takes a ship it was not given; a
// machine that turns up once the game runs is turned away; connections that
// never say hello, or never finish ENet's handshake, hold no ship and go
// after a few seconds, and one address holds only a few at once. Two sessions in
// lockstep: a game that goes out of step stops, naming a machine only when
// all the others agree against it, Escape while a frame waits
// for a late machine ends the game at once on both, and the stall figures
// count only the frames that came late.
#include "net/session.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "relay.h"
#include "setup/headless_game.h"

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
  rogue.Send(Controls{1, {0, 1, 0, 0}, false});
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
  // In the game: a frame ahead of its turn, controls of the host's ship, a
  // second start of its own, a hash of no frame hashed yet.
  rogue.Send(Controls{5, {0, 1, 0, 0}, false});
  rogue.Send(Controls{1, {1, 0, 0, 0}, false});
  rogue.Send(start);
  rogue.Send(StateHash{75, 1});
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Dropped() == 8; }));
  EXPECT_EQ(host->Stats().OutOfOrder, 2u);
  EXPECT_EQ(host->Stats().Unexpected, 4u);
  // Its frame 1 in turn is taken; the same frame again is a replay.
  rogue.Send(Controls{1, {0, 1, 0, 0}, false});
  rogue.Send(Controls{1, {0, 1, 0, 0}, false});
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Dropped() == 9; }));
  EXPECT_EQ(host->Stats().OutOfOrder, 3u);
  EXPECT_EQ(host->State(), Session::Phase::Playing);

  // A machine that turns up now is turned away as one too many.
  Rogue late(port);
  ASSERT_TRUE(late.Until(*host, [&] { return late.gone; }));
  EXPECT_EQ(late.refused, kRefusedFull);
  EXPECT_EQ(host->Stats().Strangers, 1u);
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

// A game of `ships` machines, playing: machine 0 is the host, machine m
// flies ship m + 1; the clients join at `joinPort` (a relay's) when given.
struct Machines {
  std::vector<std::unique_ptr<Session>> Sessions;
  std::vector<std::unique_ptr<HeadlessGame>> Games;

  explicit Machines(int32_t ships, uint16_t port, uint16_t joinPort = 0) {
    std::string error;
    Sessions.push_back(Session::Host(port, kRules, ships, error));
    EXPECT_TRUE(Sessions[0]) << error;
    const auto end = Clock::now() + std::chrono::seconds(5);
    for (int32_t m = 1; m < ships && Sessions[0]; ++m) {
      Sessions.push_back(Session::Join({0x7F000001, joinPort != 0 ? joinPort : port}, kRules, error));
      EXPECT_TRUE(Sessions.back()) << error;
      if (!Sessions.back()) return;
      // One at a time, so that each takes the next ship.
      while (Sessions.back()->Ship() == 0 && Clock::now() < end) {
        for (auto& s : Sessions) s->Poll(1);
      }
    }
    if (!Playing(Session::Phase::Lobby) || !Sessions[0]->Full()) return;
    StartGame start;
    start.ShipCount = static_cast<uint8_t>(ships);
    for (auto& ship : start.Bindings) ship.fill(0);
    for (int32_t s = 0; s < ships; ++s) start.Bindings[static_cast<size_t>(s)].fill(static_cast<uint8_t>(30 + s));
    Sessions[0]->Begin(start);
    while (!Playing() && Clock::now() < end) {
      for (auto& s : Sessions) s->Poll(1);
    }
    for (auto& s : Sessions) {
      Games.push_back(std::make_unique<HeadlessGame>());
      Games.back()->State.ShipCount = ships;
      s->Attach(Games.back()->State);
    }
  }
  bool Playing(Session::Phase phase = Session::Phase::Playing) const {
    return std::all_of(Sessions.begin(), Sessions.end(), [phase](const auto& s) { return s && s->State() == phase; });
  }
  Session& At(size_t m) { return *Sessions[m]; }
  Game& GameOf(size_t m) { return Games[m]->State; }
};

// One frame of `session`'s; true when it ends the game.
bool Press(Session& session, Game& game) {
  KeyStateArray keys{};
  session.PressControls(game, keys);
  return keys[kEscapeCode] != 0;
}

// Frames until the game ends, at most `limit`.
void PressToTheEnd(Session& session, Game& game, int limit = 1000) {
  for (int f = 0; f < limit && !Press(session, game); ++f) {
  }
}

// A message without the addresses in its names, which only the host knows.
std::string WithoutAddresses(std::string text) {
  for (size_t open = text.find(" ("); open != std::string::npos; open = text.find(" (", open)) {
    const size_t close = text.find(')', open);
    if (close == std::string::npos) break;
    text.erase(open, close + 1 - open);
  }
  return text;
}

TEST(Lockstep, MachinesThatComputeAnotherGameStopAtTheHashedFrame) {
  struct Case {
    int32_t Ships;
    std::vector<std::pair<size_t, double>> Off;  // machine, and how far its ship 1 starts off
    std::string Problem;                         // what every machine says
  };
  const std::string at = "The game went out of step at frame 75: ";
  const std::string none = "; no majority tells which game is right";
  const Case cases[] = {
      // Of two machines either may be wrong.
      {2, {{1, 1}}, at + "the host and ship 2's machine computed different games" + none},
      // Two agree against one: that one is wrong, whether client or host.
      {3, {{2, 1}}, at + "the host and ship 2's machine agree; ship 3's machine computed another game"},
      {3, {{0, 1}}, at + "ship 2's machine and ship 3's machine agree; the host computed another game"},
      {4,
       {{3, 1}},
       at + "the host, ship 2's machine and ship 3's machine agree; ship 4's machine computed another game"},
      // Two against two, or against two games of their own: no majority.
      {4,
       {{2, 1}, {3, 1}},
       at + "the host and ship 2's machine agree; ship 3's machine and ship 4's machine agree" + none},
      {4,
       {{2, 1}, {3, 2}},
       at + "the host and ship 2's machine agree; ship 3's machine and ship 4's machine each computed another game" +
           none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Problem);
    Machines game(c.Ships, testing::FreeUdpPort());
    ASSERT_TRUE(game.Playing());
    // The same controls, but these games are off from the start.
    for (const auto& [m, x] : c.Off) game.GameOf(m).World.Ships[1].X = x;
    const auto play = [&game](size_t m) {
      KeyStateArray keys{};
      for (int f = 0; f < 3 * kHashInterval && game.At(m).State() == Session::Phase::Playing; ++f) {
        keys.fill(0);
        game.At(m).PressControls(game.GameOf(m), keys);
      }
    };
    std::vector<std::thread> others;
    for (size_t m = 1; m < game.Sessions.size(); ++m) others.emplace_back(play, m);
    play(0);
    for (std::thread& t : others) t.join();
    for (size_t m = 0; m < game.Sessions.size(); ++m) {
      EXPECT_EQ(game.At(m).State(), Session::Phase::Failed) << "machine " << m;
      EXPECT_EQ(WithoutAddresses(game.At(m).Problem()), c.Problem) << "machine " << m;
    }
  }
}

// The late machine plays kFrames frames and then none, while the waiter
// goes on and waits, asking its while-waiting hook, and any other machine
// plays on to the end of the game. Once the waiter's game is over and its
// last messages have gone, the late machine plays on.
struct Stall {
  static constexpr uint32_t kFrames = 10;
  Machines& Net;
  size_t Waiter, Late;
  std::atomic<bool> Stopped{false};
  std::atomic<bool> Resume{false};
  std::atomic<int> Calls{0};  // the hook's, once the late machine has stopped
  Clock::time_point StoppedAt;
  Clock::duration Waited{};  // from then to the end of the waiter's game

  Stall(Machines& net, size_t waiter, size_t late) : Net(net), Waiter(waiter), Late(late) {}

  // `escapeAt`: the hook's call that reports Escape, 0 for none. A late
  // machine that `listens` still serves its network while it plays no
  // frame, as a slow one does; one that does not is silent, as a dead one.
  void Play(int escapeAt, bool listens) {
    Session& waiter = Net.At(Waiter);
    waiter.SetWhileWaiting([this, escapeAt] {
      if (!Stopped) return false;  // another thread slow to start, not the stall
      return ++Calls == escapeAt;
    });
    std::vector<std::thread> others;
    for (size_t m = 0; m < Net.Sessions.size(); ++m) {
      if (m != Waiter && m != Late) others.emplace_back([this, m] { PressToTheEnd(Net.At(m), Net.GameOf(m)); });
    }
    std::thread late([&] {
      Session& s = Net.At(Late);
      for (uint32_t f = 0; f < kFrames; ++f) Press(s, Net.GameOf(Late));
      StoppedAt = Clock::now();
      Stopped = true;
      const auto end = Clock::now() + std::chrono::seconds(30);
      while (!Resume && Clock::now() < end) {
        if (listens) s.Poll(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (listens) PressToTheEnd(s, Net.GameOf(Late));
    });
    PressToTheEnd(waiter, Net.GameOf(Waiter));
    Waited = Clock::now() - StoppedAt;
    // As the launch does once the game is over.
    waiter.Close();
    Resume = true;
    late.join();
    for (std::thread& t : others) t.join();
  }
};

TEST(Lockstep, EscapeWhileWaitingForALateMachineEndsTheGameAtOnceEverywhere) {
  constexpr uint32_t n = Stall::kFrames, d = kInputDelay;
  struct Case {
    const char* Name;
    int32_t Ships;
    size_t Waiter, Late;
    std::vector<uint32_t> Ends;  // the frame whose Escape ends the game, by machine
  };
  const Case cases[] = {
      // The host sends the frame it waits for with the Escape: the client
      // plays up to it once it is back.
      {"the host waits for the client", 2, 0, 1, {n + d + 1, n + d + 1}},
      // The client leaves at once; the host plays the frames the client had
      // sent, then the Escape it sent after them, and the client's leaving
      // in between is no failure.
      {"the client waits for the host", 2, 1, 0, {n + d + 2, n + 1}},
      // The host, itself waiting for ship 3, hears ship 2's Escape and ends
      // the game there rather than wait on.
      {"a client waits for the host waiting for another", 3, 1, 2, {n + d + 1, n + d + 1, n + d + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Machines game(c.Ships, testing::FreeUdpPort());
    ASSERT_TRUE(game.Playing());
    Stall stall(game, c.Waiter, c.Late);
    stall.Play(5, true);
    ASSERT_TRUE(stall.Stopped);
    EXPECT_EQ(stall.Calls, 5);  // asked again and again while it waited
    EXPECT_LT(stall.Waited, std::chrono::milliseconds(kSilenceMs));
    for (size_t m = 0; m < game.Sessions.size(); ++m) {
      SCOPED_TRACE("machine " + std::to_string(m));
      EXPECT_EQ(game.At(m).State(), Session::Phase::Ended) << game.At(m).Problem();
      EXPECT_EQ(game.At(m).Stats().Frames, c.Ends[m]);
    }
  }
}

TEST(Lockstep, AMachineSilentForThreeSecondsStillEndsTheGameWithTheHookAskedAllAlong) {
  Machines game(2, testing::FreeUdpPort());
  ASSERT_TRUE(game.Playing());
  Stall stall(game, 0, 1);
  stall.Play(0, false);
  ASSERT_TRUE(stall.Stopped);
  EXPECT_GT(stall.Calls, 100);
  EXPECT_EQ(game.At(0).State(), Session::Phase::Failed);
  // ENet's own silence limit and the wait's are the same three seconds: either names it.
  const std::string frame = std::to_string(Stall::kFrames + kInputDelay + 1);
  const std::string& problem = game.At(0).Problem();
  const std::string machine = problem.substr(0, problem.find(')'));
  EXPECT_TRUE(machine.starts_with("Ship 2's machine (127.0.0.1:") &&
              machine.find_first_not_of("0123456789", machine.rfind(':') + 1) == std::string::npos &&
              (problem == machine + ") stopped answering at frame " + frame ||
               problem == machine + ") left the game at frame " + frame))
      << problem;
}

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

TEST(StallFigures, AGameOnTimeHasNoneAndADelayedPeerHasThem) {
  // Both machines keep 75 frames a second, as skirmora-replay --fps 75 does.
  constexpr int kFrames = 100;
  const auto play = [](Session& s, Game& g) {
    const Clock::time_point start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
      std::this_thread::sleep_until(start + f * LateFrames::kFramePeriod);
      if (Press(s, g)) break;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  for (const bool delayed : {false, true}) {
    SCOPED_TRACE(delayed ? "40 ms each way" : "direct");
    const uint16_t port = testing::FreeUdpPort();
    std::unique_ptr<testing::Relay> relay;
    uint16_t joinPort = port;
    if (delayed) {
      joinPort = testing::FreeUdpPort();
      relay = std::make_unique<testing::Relay>(joinPort, port, testing::Weather{0, 0, 40, 40});
    }
    Machines game(2, port, joinPort);
    ASSERT_TRUE(game.Playing());
    double hostSeconds = 0;
    std::thread host([&] { hostSeconds = play(game.At(0), game.GameOf(0)); });
    const double clientSeconds = play(game.At(1), game.GameOf(1));
    host.join();
    for (const auto& [m, seconds] : {std::pair{size_t{0}, hostSeconds}, {size_t{1}, clientSeconds}}) {
      SCOPED_TRACE(m == 0 ? "host" : "client");
      const NetStats stats = game.At(m).Stats();
      ASSERT_EQ(stats.Frames, kFrames) << game.At(m).Problem();
      if (!delayed) {
        // A client waits for its host's frame every frame, within the frame.
        EXPECT_LE(stats.Stalls, kFrames / 20);
        continue;
      }
      // Two frames a round trip of 80 ms: every other frame waits past its slot.
      EXPECT_GE(stats.Stalls, kFrames / 4);
      // Only what the game lost against 75 frames a second, not every wait.
      EXPECT_LE(stats.StalledSeconds, seconds - (kFrames - 3) / 75.0);
      EXPECT_GT(stats.StalledSeconds, 0.5);
    }
  }
}

}  // namespace
}  // namespace skirmora::net
