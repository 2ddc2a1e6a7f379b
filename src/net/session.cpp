#include "net/session.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "state/controls.h"
#include "state/random.h"
#include "state/world.h"

namespace skirmora::net {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr double kFrameSeconds = 1.0 / 75;
// Controls of frames this far past the confirmed ones are not taken: no
// honest machine runs that far ahead, and the store grows only so fast.
constexpr uint32_t kInputWindow = 256;
// A machine that starts slower (its start came late) gets this much more
// before its first controls count as silence.
constexpr uint32_t kFirstWordMs = kHelloMs;
// How long Close serves the others, and how long an Escape waits for the
// frames before it to be confirmed before the game ends here anyway.
constexpr uint32_t kCloseMs = 3000;
constexpr uint32_t kEscapeMs = 500;
// A gap this long between two looks at the network is this machine's own
// (stopped, or swapped out), not the others' silence.
constexpr auto kOwnGap = std::chrono::milliseconds(1000);
// Datagrams go out with every frame shown, and this often while waiting:
// the frame's own goes with it, so that one frame costs one datagram.
constexpr auto kResendEvery = std::chrono::milliseconds(20);
// A watching machine that falls this far behind the confirmed game plays
// frames unseen until it is near again.
constexpr uint32_t kWatchCatchUp = 4 * kWatchBehind;

uint16_t WithoutEscape(uint16_t mask) { return static_cast<uint16_t>(mask & ~kEscapeBit); }

// Rounds down: 1.9 ms counts as 1.
uint64_t Milliseconds(Clock::duration d) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Changes an ASCII letter only; an empty string comes back as it is.
std::string Capital(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

std::string Lower(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string OutOfStepText(const Abort& abort, const std::function<std::string(int32_t ship)>& name) {
  const auto named = [&name](int32_t ship) { return Lower(name(ship)); };
  std::vector<std::string> clauses, singles, all;
  for (uint8_t g = 1; g <= kNetShips; ++g) {
    std::vector<std::string> group;
    for (size_t s = 0; s < abort.Groups.size(); ++s) {
      if (abort.Groups[s] == g) group.push_back(named(static_cast<int32_t>(s + 1)));
    }
    if (group.size() >= 2) clauses.push_back(Listed(group) + " agree");
    if (group.size() == 1) singles.push_back(group[0]);
    all.insert(all.end(), group.begin(), group.end());
  }
  if (abort.Ship != 0) {
    clauses.push_back(named(abort.Ship) + " computed another game");
  } else if (all.size() >= 2) {
    if (clauses.empty()) {
      clauses.push_back(Listed(all) + " computed different games");
    } else if (!singles.empty()) {
      clauses.push_back(Listed(singles) +
                        (singles.size() == 1 ? " computed another game" : " each computed another game"));
    }
    clauses.push_back("no majority tells which game is right");
  }
  std::string text = "The game went out of step at frame " + std::to_string(abort.Frame);
  if (abort.Part >= 1 && abort.Part <= kWorldParts) text += std::string(" in the ") + kWorldPartNames[abort.Part - 1u];
  for (size_t i = 0; i < clauses.size(); ++i) text += (i == 0 ? ": " : "; ") + clauses[i];
  return text;
}

void LateFrames::Count(uint32_t frame, Clock::time_point asked, Clock::time_point in, NetStats& stats) {
  if (frame <= 1) {
    next_ = in + kFramePeriod;
    return;
  }
  const Clock::time_point end = next_ + kFramePeriod;
  const Clock::duration late = in - std::max(end, asked);
  if (late > Clock::duration::zero()) {
    ++stats.Stalls;
    stats.StalledSeconds += Seconds(late);
    stats.LongestStall = std::max(stats.LongestStall, Seconds(late));
  }
  next_ = std::max(end, in);
}

void PutBindings(const Game& game, StartGame& start) {
  for (int32_t s = 1; s <= start.ShipCount; ++s) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      const int32_t code = game.World.Ships[s].*kControls[c].Field;
      start.Bindings[static_cast<size_t>(s - 1)][c] = static_cast<uint8_t>(code >= 1 && code <= 255 ? code : 0);
    }
  }
}

void TakeBindings(const StartGame& start, Game& game) {
  const int32_t ships = std::min<int32_t>(start.ShipCount, game.World.Ships.Count());
  for (int32_t s = 1; s <= ships; ++s) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      game.World.Ships[s].*kControls[c].Field = start.Bindings[static_cast<size_t>(s - 1)][c];
    }
  }
}

void TakeRandom(const StartGame& start, Game& game) {
  if (start.RandomCount > 0) {
    game.Random = std::make_unique<ScriptedRandom>(
        std::vector<double>(start.Random.begin(), start.Random.begin() + start.RandomCount));
    game.World.RandomPosition = 0;
  } else {
    game.World.RandomPosition = game.Random->Seeded(std::bit_cast<float>(start.SeedBits));
  }
}

Digest DigestOf(const WorldState& world) {
  Digest d;
  d.Whole = static_cast<uint32_t>(HashWorld(world));
  const auto parts = HashParts(world);
  static_assert(kWorldParts == kDigestParts);
  for (size_t i = 0; i < kWorldParts; ++i)
    d.Parts[i] = static_cast<uint8_t>(parts[i] ^ parts[i] >> 32 ^ parts[i] >> 16);
  return d;
}

Session::Session(std::unique_ptr<Transport> transport, bool host, uint64_t fingerprint)
    : transport_(std::move(transport)), host_(host), fingerprint_(fingerprint) {}

Session::~Session() = default;

std::unique_ptr<Session> Session::Host(uint16_t port, uint64_t fingerprint, int32_t shipCount, std::string& error) {
  auto transport = Transport::Listen(port, kMaxConnections, error);
  if (!transport) return nullptr;
  std::unique_ptr<Session> s(new Session(std::move(transport), true, fingerprint));
  s->phase_ = Phase::Lobby;
  s->ship_ = 1;
  s->welcomed_ = true;
  s->shipCount_ = std::clamp(shipCount, 2, kNetShips);
  return s;
}

std::unique_ptr<Session> Session::Join(const Endpoint& host, uint64_t fingerprint, std::string& error, bool watch,
                                       uint32_t version) {
  auto transport = Transport::Connect(host, version, error);
  if (!transport) return nullptr;
  std::unique_ptr<Session> s(new Session(std::move(transport), false, fingerprint));
  s->machines_[0].Peer = 0;  // the host is the transport's first connection
  s->watch_ = watch;
  s->hostText_ = host.Text();
  s->connectStart_ = Clock::now();
  return s;
}

// A machine that is connected but has not yet said hello has ship 0 and is not counted.
int32_t Session::Clients() const {
  int32_t n = 0;
  for (int32_t m = 1; m < kMaxMachines; ++m) n += machines_[static_cast<size_t>(m)].Ship != 0 ? 1 : 0;
  return n;
}

int32_t Session::Watchers() const {
  int32_t n = 0;
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    const Machine& machine = machines_[static_cast<size_t>(m)];
    n += machine.Watch && machine.Peer >= 0 ? 1 : 0;
  }
  return n;
}

// The host takes one place itself, so with four ships three clients fill the game.
bool Session::Full() const { return host_ && Clients() == shipCount_ - 1; }

void Session::SetShipCount(int32_t shipCount) {
  if (!host_ || phase_ != Phase::Lobby) return;
  shipCount_ = std::clamp(shipCount, 2, kNetShips);
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    Machine& machine = machines_[static_cast<size_t>(m)];
    if (machine.Ship > shipCount_) {
      owner_[static_cast<size_t>(machine.Ship - 1)] = 0;
      transport_->Drop(machine.Peer, kRefusedShipCount);
      machine = Machine{};
    }
  }
}

void Session::Poll(uint32_t timeoutMs) {
  if (phase_ == Phase::Failed || phase_ == Phase::Ended) return;
  Transport::Event event;
  bool got = transport_->Poll(event, timeoutMs);
  while (got) {
    Handle(event);
    if (phase_ == Phase::Failed) return;
    got = transport_->Poll(event, 0);
  }
  if (host_) DropWaiting(0, true);
  if (phase_ == Phase::Connecting && Milliseconds(Clock::now() - connectStart_) >= kConnectMs) {
    phase_ = Phase::Failed;
    problem_ = "No answer from " + hostText_;
  }
}

int32_t Session::MachineOf(int32_t peer) const {
  for (int32_t m = 0; m < kMaxMachines; ++m) {
    const Machine& machine = machines_[static_cast<size_t>(m)];
    if (peer >= 0 && (machine.Peer == peer || machine.AltPeer == peer)) return m;
  }
  return -1;
}

bool Session::Waiting(int32_t peer) const {
  return host_ && peer >= 0 && peer < kMaxConnections &&
         waitingSince_[static_cast<size_t>(peer)] != Clock::time_point{};
}

void Session::DropWaiting(uint32_t data, bool onlyOverdue) {
  const Clock::time_point now = Clock::now();
  for (int32_t peer = 0; peer < kMaxConnections; ++peer) {
    Clock::time_point& since = waitingSince_[static_cast<size_t>(peer)];
    if (since == Clock::time_point{}) continue;
    if (onlyOverdue && Milliseconds(now - since) < kHelloMs) continue;
    transport_->Drop(peer, data);
    since = {};
  }
}

void Session::Seat(int32_t peer, const Hello& hello) {
  waitingSince_[static_cast<size_t>(peer)] = {};
  if (hello.Fingerprint != fingerprint_) {
    transport_->Drop(peer, kRefusedVersion);
    return;
  }
  const auto seat = [this, peer](Machine& machine, int32_t ship, bool watch) {
    machine = Machine{};
    machine.Peer = peer;
    machine.Ship = ship;
    machine.Watch = watch;
    machine.Seated = true;
    machine.Text = transport_->PeerText(peer);
    machine.HeardAt = Clock::now();
  };
  const auto freeMachine = [this]() -> Machine* {
    for (int32_t m = 1; m < kMaxMachines; ++m) {
      if (machines_[static_cast<size_t>(m)].Peer < 0 && !machines_[static_cast<size_t>(m)].Seated) {
        return &machines_[static_cast<size_t>(m)];
      }
    }
    return nullptr;
  };
  if (hello.Watch) {
    // A watcher may come at any time: it plays the game from its start.
    Machine* machine = Watchers() < kMaxWatchers ? freeMachine() : nullptr;
    if (machine == nullptr || phase_ == Phase::Ended || phase_ == Phase::Failed) {
      transport_->Drop(peer, kRefusedFull);
      return;
    }
    seat(*machine, 0, true);
    const int32_t m = static_cast<int32_t>(machine - machines_.data());
    Send(m, Welcome{0, static_cast<uint8_t>(shipCount_)});
    if (phase_ == Phase::Playing) Send(m, start_);
    transport_->Flush();
    return;
  }
  // The lowest ship no client has: a ship left in the lobby goes to the next.
  for (int32_t ship = 2; phase_ == Phase::Lobby && ship <= shipCount_; ++ship) {
    if (owner_[static_cast<size_t>(ship - 1)] != 0) continue;
    Machine* machine = freeMachine();
    if (machine == nullptr) break;
    seat(*machine, ship, false);
    const int32_t m = static_cast<int32_t>(machine - machines_.data());
    owner_[static_cast<size_t>(ship - 1)] = m;
    Send(m, Welcome{static_cast<uint8_t>(ship), static_cast<uint8_t>(shipCount_)});
    transport_->Flush();
    return;
  }
  transport_->Drop(peer, kRefusedFull);
}

void Session::Handle(const Transport::Event& event) {
  using Type = Transport::EventType;
  if (event.Type == Type::Connected) {
    if (!host_) {
      if (TakeDirect(event)) return;
      if (phase_ != Phase::Connecting || event.Peer != machines_[0].Peer) {
        transport_->Drop(event.Peer, kRefusedFull);
        return;
      }
      machines_[0].Ship = 1;
      machines_[0].Seated = true;
      machines_[0].Text = hostText_;
      phase_ = Phase::Lobby;
      Send(0, Hello{fingerprint_, watch_});
      transport_->Flush();
      return;
    }
    if (event.Data != kProtocolVersion) {
      transport_->Drop(event.Peer, kRefusedVersion);
      return;
    }
    // A ship or a watcher's place is given only for a hello; until then the
    // connection holds nothing but its room in the transport, and only for
    // kHelloMs. A game under way takes only watchers, a full one too.
    const bool room = phase_ == Phase::Playing || (phase_ == Phase::Lobby && (!Full() || Watchers() < kMaxWatchers));
    if (!room || event.Peer < 0 || event.Peer >= kMaxConnections) {
      ++stats_.Strangers;
      transport_->Drop(event.Peer, kRefusedFull);
      return;
    }
    waitingSince_[static_cast<size_t>(event.Peer)] = Clock::now();
    return;
  }

  const int32_t m = MachineOf(event.Peer);
  const bool waiting = Waiting(event.Peer);
  if (event.Type == Type::Disconnected) {
    if (waiting) waitingSince_[static_cast<size_t>(event.Peer)] = {};
    if (m >= 0) Disconnected(m, event.Data);
    return;
  }

  // A message.
  if (m < 0 && !waiting) {
    ++stats_.Strangers;
    return;
  }
  Message message;
  switch (Decode(event.Bytes, message)) {
    case DecodeResult::Ok: break;
    case DecodeResult::OtherVersion: ++stats_.OtherVersion; return;
    default: ++stats_.Malformed; return;
  }
  if (waiting) {
    if (const auto* hello = std::get_if<Hello>(&message)) {
      Seat(event.Peer, *hello);
    } else {
      ++stats_.Unexpected;  // nothing counts before its hello
    }
  } else if (host_) {
    HostMessage(m, message);
  } else if (m == 0) {
    ClientMessage(message);
  } else {
    DirectMessage(m, message);
  }
}

bool Session::TakeDirect(const Transport::Event& event) {
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    Machine& machine = machines_[static_cast<size_t>(m)];
    if (!machine.Direct) continue;
    if (machine.Peer == event.Peer) {
      if (!machine.Linked) ++stats_.DirectPaths;
      machine.Linked = true;  // ours, answered
      return true;
    }
    // Theirs, from where the host saw them, with the game's word.
    const Endpoint from = transport_->PeerEndpoint(event.Peer);
    if (event.Data == start_.PathToken && from.Address == machine.Place.Address && from.Port == machine.Place.Port) {
      if (machine.Linked) {
        machine.AltPeer = event.Peer;
      } else {
        machine.Peer = event.Peer;
        machine.Linked = true;
        ++stats_.DirectPaths;
      }
      return true;
    }
  }
  return false;
}

void Session::MeetOthers(const Introduce& introduce) {
  // Both ends open the path, so that a router in front of either lets the
  // other's datagrams in as answers.
  int32_t m = 1;
  for (int32_t ship = 2; ship <= shipCount_ && m < kMaxMachines; ++ship) {
    const size_t s = static_cast<size_t>(ship - 1);
    if (ship == ship_ || introduce.Port[s] == 0) continue;
    Machine& machine = machines_[static_cast<size_t>(m++)];
    machine = Machine{};
    machine.Ship = ship;
    machine.Direct = true;
    machine.Place = Endpoint{introduce.Address[s], introduce.Port[s]};
    machine.Text = machine.Place.Text();
    machine.Peer = transport_->ConnectTo(machine.Place, start_.PathToken);
  }
}

void Session::DirectMessage(int32_t m, const Message& message) {
  if (const auto* in = std::get_if<Inputs>(&message); in != nullptr && phase_ == Phase::Playing) {
    TakeControls(m, *in);
  } else {
    ++stats_.Unexpected;
  }
}

void Session::Disconnected(int32_t m, uint32_t data) {
  Machine& machine = machines_[static_cast<size_t>(m)];
  const bool playing = phase_ == Phase::Playing;
  if (machine.Direct) {
    // A direct path that closes leaves the one through the host.
    if (machine.AltPeer >= 0) {
      machine.Peer = machine.Peer == -1 ? machine.AltPeer : machine.Peer;
      machine.AltPeer = -1;
    } else {
      machine.Peer = -1;
      machine.Linked = false;
    }
    return;
  }
  if (!host_) {
    machine.Peer = -1;
    if (phase_ == Phase::Ended || phase_ == Phase::Failed) return;
    if (playing) {
      // A host that leaves once this machine has every other ship's
      // controls up to the end has left nothing undone: its own it reads.
      uint32_t others = kMaxFrame;
      for (int32_t s = 1; s <= shipCount_; ++s) {
        if (!Mine(s)) others = std::min(others, known_[static_cast<size_t>(s - 1)]);
      }
      const uint32_t end = earliestEscape_ != kNoEscape ? earliestEscape_ - 1
                           : start_.Frames != 0         ? start_.Frames
                                                        : kMaxFrame;
      if (others < end) {
        Fail("The host (" + hostText_ + ") left the game at frame " + std::to_string(confirmed_ + 1), {}, false);
      }
    } else if (data == kRefusedFull) {
      phase_ = Phase::Failed, problem_ = "Refused: the game is full";
    } else if (data == kRefusedVersion) {
      phase_ = Phase::Failed, problem_ = "Refused: another version of the game";
    } else if (data == kRefusedShipCount) {
      // The drop can overtake the welcome that named the ship.
      phase_ = Phase::Failed, problem_ = "The host lowered the ship count";
      if (ship_ != 0) problem_ += ": ship " + std::to_string(ship_) + " is no more";
    } else {
      phase_ = Phase::Failed, problem_ = "The host (" + hostText_ + ") closed the game";
    }
    return;
  }
  const int32_t ship = machine.Ship;
  if (machine.Watch || ship == 0) {
    machine = Machine{};
    return;
  }
  if (phase_ == Phase::Lobby) {
    owner_[static_cast<size_t>(ship - 1)] = 0;
    machine = Machine{};
    return;
  }
  machine.Peer = -1;  // its ship stays its own: its controls are still the game's
  if (playing && !HasAllOf(machine)) {
    const uint32_t frame = known_[static_cast<size_t>(ship - 1)] + 1;
    Fail(Name(ship) + " left the game at frame " + std::to_string(frame),
         Abort{AbortReason::Left, static_cast<uint8_t>(ship), frame}, true);
  }
}

bool Session::HasAllOf(const Machine& machine) const {
  if (machine.Ship == 0) return true;
  if (machine.EscapeFrame != 0) return true;  // its controls up to the Escape are in
  const uint32_t needed = LastNeeded();
  for (int32_t s = 1; s <= shipCount_; ++s) {
    if (owner_[static_cast<size_t>(s - 1)] == MachineOf(machine.Peer) && known_[static_cast<size_t>(s - 1)] < needed) {
      return false;
    }
  }
  // A machine gone has no peer any more: judge by its first ship.
  return known_[static_cast<size_t>(machine.Ship - 1)] >= needed;
}

uint32_t Session::LastNeeded() const {
  if (earliestEscape_ != kNoEscape) return earliestEscape_ - 1;
  if (start_.Frames != 0) return start_.Frames;
  return kMaxFrame;
}

void Session::HostMessage(int32_t m, const Message& message) {
  Machine& machine = machines_[static_cast<size_t>(m)];
  if (const auto* in = std::get_if<Inputs>(&message)) {
    if (phase_ != Phase::Playing && phase_ != Phase::Ended) {
      ++stats_.Unexpected;
      return;
    }
    TakeControls(m, *in);
    TakeDigests(m, *in);
    return;
  }
  if (const auto* a = std::get_if<Abort>(&message)) {
    if (phase_ != Phase::Playing || machine.Watch) {
      ++stats_.Unexpected;
      return;
    }
    // Only a machine's own view: it names itself, and knows no one else's game.
    Abort relayed = *a;
    relayed.Ship = static_cast<uint8_t>(machine.Ship);
    relayed.Groups = {};
    relayed.Part = 0;
    if (relayed.Reason == AbortReason::OutOfStep || relayed.Reason == AbortReason::Silent) {
      relayed.Reason = AbortReason::Left;
    }
    SendAll(relayed, m);
    Fail(Describe(relayed), relayed, false);
    transport_->Flush();
    return;
  }
  ++stats_.Unexpected;  // a second hello lands here too: the machine has its place already
}

void Session::ClientMessage(const Message& message) {
  if (const auto* w = std::get_if<Welcome>(&message)) {
    if (phase_ != Phase::Lobby || welcomed_ || (w->Ship == 0) != watch_) {
      ++stats_.Unexpected;
      return;
    }
    welcomed_ = true;
    ship_ = w->Ship;
    shipCount_ = w->ShipCount;
    return;
  }
  if (const auto* s = std::get_if<StartGame>(&message)) {
    if (phase_ != Phase::Lobby || !welcomed_) {
      ++stats_.Unexpected;
      return;
    }
    if (ship_ > s->ShipCount) {
      phase_ = Phase::Failed, problem_ = "Refused: the game is full";
      return;
    }
    start_ = *s;
    shipCount_ = s->ShipCount;
    phase_ = Phase::Playing;
    machines_[0].HeardAt = Clock::now();
    return;
  }
  if (phase_ != Phase::Playing && phase_ != Phase::Ended) {
    ++stats_.Unexpected;
    return;
  }
  if (const auto* in = std::get_if<Inputs>(&message)) {
    TakeControls(0, *in);
    TakeDigests(0, *in);
    return;
  }
  if (const auto* introduce = std::get_if<Introduce>(&message)) {
    if (watch_ || met_) {
      ++stats_.Unexpected;
      return;
    }
    met_ = true;
    MeetOthers(*introduce);
    return;
  }
  if (const auto* a = std::get_if<Abort>(&message)) {
    if (phase_ == Phase::Playing) Fail(Describe(*a), *a, false);
    if (a->Reason == AbortReason::OutOfStep) outOfStep_ = a->Frame;
    return;
  }
  ++stats_.Unexpected;
}

void Session::TakeControls(int32_t m, const Inputs& in) {
  Machine& machine = machines_[static_cast<size_t>(m)];
  machine.HeardAt = Clock::now();
  machine.ShownFrame = in.Frame;
  for (size_t s = 0; s < machine.Known.size(); ++s) machine.Known[s] = std::max(machine.Known[s], in.Known[s]);
  for (int32_t ship = 1; ship <= kNetShips; ++ship) {
    const ShipControls& c = in.Ships[static_cast<size_t>(ship - 1)];
    if (c.Runs == 0) continue;
    // The host takes a ship's controls only from the machine that flies
    // it; the others take every ship's but their own, and only from the host.
    const bool from = host_ ? !machine.Watch && owner_[static_cast<size_t>(ship - 1)] == m && m != 0
                            : !Mine(ship) && (m == 0 || machine.Ship == ship);
    if (!Plays(ship) || !from) {
      ++stats_.Unexpected;
      continue;
    }
    uint32_t frame = c.First;
    for (size_t r = 0; r < c.Runs; ++r) {
      for (uint32_t n = 0; n < c.Run[r].Frames; ++n, ++frame) {
        if (frame > confirmed_ + kInputWindow) {
          ++stats_.OutOfOrder;
          break;
        }
        Learn(ship, frame, c.Run[r].Mask);
      }
    }
  }
}

void Session::TakeDigests(int32_t m, const Inputs& in) {
  Machine& machine = machines_[static_cast<size_t>(m)];
  if (in.DigestCount == 0) return;
  if (!host_ || machine.Ship == 0 || machine.Watch) {
    ++stats_.Unexpected;
    return;
  }
  auto& ring = digests_[static_cast<size_t>(machine.Ship - 1)];
  for (size_t d = 0; d < in.DigestCount; ++d) {
    const uint32_t frame = in.DigestsFrom + static_cast<uint32_t>(d);
    // A client may finish a frame before the host has its controls, never
    // long before: a digest far ahead can only be made up.
    if (frame <= compared_ || frame > confirmed_ + kInputWindow) {
      ++stats_.OutOfOrder;
      continue;
    }
    ring[frame % kDigestRing] = Digested{frame, in.Digests[d]};
    machine.DigestsKnown = std::max(machine.DigestsKnown, frame);
  }
  CompareDigests();
}

bool Session::Mine(int32_t ship) const {
  if (watch_) return false;
  return host_ ? owner_[static_cast<size_t>(ship - 1)] == 0 : ship == ship_;
}

uint16_t& Session::KnownMask(uint32_t frame, int32_t ship) {
  if (knownMasks_.size() < frame) knownMasks_.resize(frame);
  return knownMasks_[frame - 1][static_cast<size_t>(ship - 1)];
}

uint16_t Session::Guess(uint32_t frame, int32_t ship) const {
  const uint32_t known = known_[static_cast<size_t>(ship - 1)];
  if (known >= frame) return WithoutEscape(knownMasks_[frame - 1][static_cast<size_t>(ship - 1)]);
  // The last known controls, held: players hold keys far longer than a frame.
  return known == 0 ? 0 : WithoutEscape(knownMasks_[known - 1][static_cast<size_t>(ship - 1)]);
}

void Session::Learn(int32_t ship, uint32_t frame, uint16_t mask) {
  uint32_t& known = known_[static_cast<size_t>(ship - 1)];
  if (frame != known + 1) return;  // had already, or past a gap the sender will fill
  const uint16_t before = known == 0 ? 0 : knownMasks_[known - 1][static_cast<size_t>(ship - 1)];
  KnownMask(frame, ship) = mask;
  known = frame;
  if (!Mine(ship) && WithoutEscape(mask) != WithoutEscape(before)) {
    arrivalLags_.push_back(static_cast<int32_t>(static_cast<int64_t>(shown_) + 1 - frame));
  }
  if ((mask & kEscapeBit) != 0) {
    earliestEscape_ = std::min(earliestEscape_, frame);
    const int32_t m = owner_[static_cast<size_t>(ship - 1)];
    if (host_ && m > 0 && machines_[static_cast<size_t>(m)].EscapeFrame == 0) {
      machines_[static_cast<size_t>(m)].EscapeFrame = frame;
    }
  }
  // A frame shown on a guess that was wrong is played again before the next.
  if (frame <= shown_ && frame > final_ &&
      WithoutEscape(mask) != played_[frame % kRewindSlots][static_cast<size_t>(ship - 1)]) {
    rewindFrom_ = rewindFrom_ == 0 ? frame : std::min(rewindFrom_, frame);
  }
  while (true) {
    const uint32_t next = confirmed_ + 1;
    bool all = true;
    for (int32_t s = 1; s <= shipCount_; ++s) all = all && known_[static_cast<size_t>(s - 1)] >= next;
    if (!all) break;
    confirmed_ = next;
  }
}

void Session::Begin(const StartGame& start) {
  if (!host_ || phase_ != Phase::Lobby) return;
  SetShipCount(start.ShipCount);
  start_ = start;
  // A pilot flies only a ship the host keeps: a client's ship is its player's.
  for (int32_t s = 0; s < kNetShips; ++s) {
    if (owner_[static_cast<size_t>(s)] != 0) start_.Pilots[static_cast<size_t>(s)] = 0;
  }
  // Connections that never said hello have no place in the game.
  DropWaiting(kRefusedFull, false);
  start_.PathToken = static_cast<uint32_t>(std::random_device{}());
  const Clock::time_point now = Clock::now();
  Introduce players;
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    const Machine& machine = machines_[static_cast<size_t>(m)];
    if (machine.Peer < 0 || machine.Ship == 0) continue;
    const Endpoint at = transport_->PeerEndpoint(machine.Peer);
    players.Address[static_cast<size_t>(machine.Ship - 1)] = at.Address;
    players.Port[static_cast<size_t>(machine.Ship - 1)] = at.Port;
  }
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    Machine& machine = machines_[static_cast<size_t>(m)];
    if (machine.Peer < 0) continue;
    machine.HeardAt = now;
    Send(m, start_);
    if (machine.Ship != 0) Send(m, players);
  }
  transport_->Flush();
  phase_ = Phase::Playing;
}

void Session::Attach(const Game& game, FramePlayer& player) {
  const int32_t ships = std::min<int32_t>(game.World.Ships.Count(), kNetShips);
  for (int32_t s = 1; s <= ships; ++s) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      localBindings_[static_cast<size_t>(s - 1)][c] = game.World.Ships[s].*kControls[c].Field;
    }
  }
  player_ = &player;
  shipCount_ = start_.ShipCount;
  delay_ = start_.InputDelay;
  // An hour of play, so that a game allocates nothing as it goes.
  constexpr size_t kHour = 75 * 3600;
  knownMasks_.reserve(kHour);
  rollbackMicros_.reserve(kHour);
  arrivalLags_.reserve(kHour / 4);
  delayChanges_.reserve(64);
}

// Bit c is set when the key for control c is down: controls 0 and 5 together give 1 + 32 = 33.
uint16_t Session::MaskOf(int32_t ship, const KeyStateArray& keys) const {
  uint16_t mask = 0;
  for (size_t c = 0; c < kControls.size(); ++c) {
    const int32_t code = localBindings_[static_cast<size_t>(ship - 1)][c];
    if (code >= 0 && code <= 255 && keys[static_cast<size_t>(code)] != 0) mask = static_cast<uint16_t>(mask | 1u << c);
  }
  return mask;
}

void Session::PutLocal(uint32_t frame, const KeyStateArray& keys) {
  const bool escape = keys[kEscapeCode] != 0;
  bool first = true;
  for (int32_t s = 1; s <= shipCount_; ++s) {
    if (!Mine(s)) continue;
    // The Escape rides on this machine's first ship.
    const uint16_t mask = static_cast<uint16_t>(MaskOf(s, keys) | (escape && first ? kEscapeBit : 0));
    first = false;
    Learn(s, frame, mask);
  }
  if (escape) {
    localEscape_ = true;
    escapedAt_ = Clock::now();
  }
}

void Session::ReadLocal(Game& game) {
  if (localEscape_) return;
  KeyStateArray& keys = game.KeyState;
  if (watch_) {
    // A watcher's Escape is its own leaving: the game goes on without it.
    if (script_) return;
    game.KeyboardDevice->GetDeviceStateKeyboard(keys);
    if (keys[kEscapeCode] != 0) localEscape_ = true, escapedAt_ = {};
    return;
  }
  if (!script_) {
    game.KeyboardDevice->GetDeviceStateKeyboard(keys);
    for (ControlSource* source : game.ControlSources) source->PressControls(game, keys);
  }
  // With a longer delay than the last frame's, the frames between take
  // the same keys; with a shorter one, nothing is read until it is due.
  const uint32_t target = std::min<uint32_t>(shown_ + 1 + static_cast<uint32_t>(delay_), kMaxFrame);
  while (written_ < target && !localEscape_) {
    ++written_;
    if (script_) script_(written_, keys);
    PutLocal(written_, keys);
  }
}

void Session::EscapeNow(uint32_t frame) {
  if (!localEscape_ && !watch_) {
    KeyStateArray keys{};
    keys[kEscapeCode] = 128;
    written_ = std::max(written_, frame);
    PutLocal(written_, keys);
  }
  ending_ = Ending::Escape;
  endFrame_ = written_;
  phase_ = Phase::Ended;
  SendInputs(true);
}

Masks Session::MasksOf(uint32_t frame) const {
  Masks masks{};
  for (int32_t s = 1; s <= shipCount_; ++s) masks[static_cast<size_t>(s - 1)] = Guess(frame, s);
  return masks;
}

void Session::PlayFrame(uint32_t frame, bool shown) {
  const Masks masks = MasksOf(frame);
  player_->Play(masks, shown);
  player_->Keep(frame);
  played_[frame % kRewindSlots] = masks;
}

void Session::CatchUp() {
  if (rewindFrom_ != 0 && rewindFrom_ <= shown_) {
    const Clock::time_point start = Clock::now();
    player_->Back(rewindFrom_ - 1);
    for (uint32_t f = rewindFrom_; f <= shown_; ++f) PlayFrame(f, false);
    const int64_t depth = static_cast<int64_t>(shown_ - rewindFrom_ + 1);
    ++stats_.Rollbacks;
    stats_.DeepestRollback = std::max(stats_.DeepestRollback, depth);
    stats_.FramesPlayedAgain += depth;
    rollbackSpent_ += Clock::now() - start;
  }
  rewindFrom_ = 0;
  Finalize();
}

void Session::FindEnd() {
  // The earliest Escape known ends the game before its frame once every
  // frame before it is confirmed: no other Escape can come earlier then.
  if (pendingEnd_ == 0 && earliestEscape_ != kNoEscape && confirmed_ + 1 >= earliestEscape_) {
    pendingEnd_ = earliestEscape_;
  }
}

void Session::Finalize() {
  FindEnd();
  // The frame an Escape ends the game before never plays, shown or not.
  const uint32_t upTo = std::min({confirmed_, shown_, pendingEnd_ != 0 ? pendingEnd_ - 1 : kMaxFrame});
  while (final_ < upTo && phase_ == Phase::Playing) {
    const uint32_t f = ++final_;
    const Digest d = player_->Final(f);
    if (!watch_) digests_[static_cast<size_t>(std::max(ship_, 1) - 1)][f % kDigestRing] = Digested{f, d};
  }
  if (host_) CompareDigests();
}

void Session::CompareDigests() {
  if (!host_ || phase_ != Phase::Playing) return;
  while (compared_ < final_) {
    const uint32_t f = compared_ + 1;
    // The digest of each machine that plays, by its first ship. Digests
    // travel unreliable and a machine sends only its newest few: a frame
    // one machine has gone past without a digest is compared among the
    // others, one it has not reached yet is waited for.
    std::array<const Digest*, kNetShips> digests{};
    const Digested& own = digests_[0][f % kDigestRing];
    if (own.Frame == f) digests[0] = &own.Value;
    for (int32_t m = 1; m < kMaxMachines; ++m) {
      const Machine& machine = machines_[static_cast<size_t>(m)];
      if (machine.Ship == 0 || machine.Watch) continue;
      const Digested& d = digests_[static_cast<size_t>(machine.Ship - 1)][f % kDigestRing];
      if (d.Frame == f) {
        digests[static_cast<size_t>(machine.Ship - 1)] = &d.Value;
      } else if (machine.DigestsKnown < f && machine.Peer >= 0 && final_ < f + kDigestRing / 2) {
        return;
      }
    }
    compared_ = f;
    // Machines with the same game share a group, numbered as first met.
    Abort abort{AbortReason::OutOfStep, 0, f};
    std::array<const Digest*, kNetShips> games{};
    std::array<int32_t, kNetShips> members{};
    uint8_t groups = 0;
    for (size_t s = 0; s < digests.size(); ++s) {
      if (digests[s] == nullptr) continue;
      uint8_t g = 0;
      while (g < groups && !(*games[g] == *digests[s])) ++g;
      if (g == groups) games[groups++] = digests[s];
      abort.Groups[s] = static_cast<uint8_t>(g + 1);
      ++members[g];
    }
    if (groups == 1) continue;
    // Only one machine against all the others agreeing is known to be wrong:
    // between two machines, or with no majority, any of them may be.
    const Digest* odd = games[1];
    const Digest* right = games[0];
    if (groups == 2 && std::min(members[0], members[1]) == 1 && std::max(members[0], members[1]) >= 2) {
      const uint8_t oddGroup = members[0] == 1 ? 1 : 2;
      if (oddGroup == 1) std::swap(odd, right);
      for (size_t s = 0; s < abort.Groups.size(); ++s) {
        if (abort.Groups[s] == oddGroup) abort.Ship = static_cast<uint8_t>(s + 1);
      }
    }
    for (size_t p = 0; p < kDigestParts && abort.Part == 0; ++p) {
      if (odd->Parts[p] != right->Parts[p]) abort.Part = static_cast<uint8_t>(p + 1);
    }
    outOfStep_ = f;
    Fail(OutOfStepText(abort, [this](int32_t ship) { return Name(ship); }), abort, true);
    return;
  }
}

bool Session::Over() {
  if (pendingEnd_ != 0 && final_ + 1 >= pendingEnd_) {
    ending_ = Ending::Escape;
    endFrame_ = pendingEnd_;
    return true;
  }
  if (start_.Frames != 0 && final_ >= start_.Frames) {
    ending_ = Ending::LastFrame;
    endFrame_ = start_.Frames;
    return true;
  }
  // This machine's own Escape does not wait long for the others.
  if (localEscape_ && Clock::now() - escapedAt_ >= std::chrono::milliseconds(kEscapeMs)) {
    ending_ = Ending::Escape;
    endFrame_ = written_;
    return true;
  }
  return false;
}

bool Session::CanShow(uint32_t frame) const {
  // A frame at or past an Escape never plays, even before it is sure to be the first.
  if (frame >= earliestEscape_) return false;
  if (start_.Frames != 0 && frame > start_.Frames) return false;
  if (watch_)
    return frame <= confirmed_ && (shown_ > 0 || confirmed_ >= kWatchBehind || pendingEnd_ != 0 ||
                                   (start_.Frames != 0 && confirmed_ >= start_.Frames));
  if (localEscape_ && frame >= written_) return false;
  return frame <= confirmed_ + kMostAhead && frame <= written_;
}

std::string Session::WaitingText() const {
  if (!host_) return "Waiting for the host (" + hostText_ + ")";
  for (int32_t s = 1; s <= shipCount_; ++s) {
    if (known_[static_cast<size_t>(s - 1)] == confirmed_ && !Mine(s)) return "Waiting for " + Lower(Name(s));
  }
  return "Waiting for the other machines";
}

bool Session::StepShown(Game& game) {
  if (phase_ != Phase::Playing || player_ == nullptr) return false;
  if (!keptStart_) {
    player_->Keep(0);
    played_[0] = {};
    keptStart_ = true;
  }
  const Clock::time_point asked = Clock::now();
  rollbackSpent_ = {};
  ReadLocal(game);
  Service(0);
  bool stalled = false;
  for (;;) {
    if (phase_ != Phase::Playing) return false;
    CatchUp();
    if (phase_ != Phase::Playing) return false;
    if (Over()) {
      phase_ = Phase::Ended;
      SendInputs(true);
      return false;
    }
    if (CanShow(shown_ + 1)) break;
    Service(1);
    const Clock::duration waited = Clock::now() - asked;
    // A wait within the frame's own slot is no wait to speak of; past it
    // the window is kept alive, and after a second the wait is shown.
    if (waited >= LateFrames::kFramePeriod) {
      stalled = true;
      const std::string text = waited >= std::chrono::seconds(1) ? WaitingText() : std::string();
      if (whileWaiting_ && whileWaiting_(text)) {
        EscapeNow(written_ + 1);
        return false;
      }
    }
  }
  late_.Count(shown_ + 1, asked, Clock::now(), stats_);
  // A watcher far behind the game plays its way back unseen.
  while (watch_ && confirmed_ > shown_ + kWatchCatchUp && CanShow(shown_ + 2)) {
    PlayFrame(++shown_, false);
    Finalize();
  }
  PlayFrame(++shown_, true);
  ++stats_.Frames;
  Finalize();
  rollbackMicros_.push_back(static_cast<float>(std::chrono::duration<double, std::micro>(rollbackSpent_).count()));
  Pace(stalled);
  SendInputs(true);
  return phase_ == Phase::Playing;
}

void Session::Pace(bool stalled) {
  const Clock::time_point now = Clock::now();
  double lead = 0;
  uint32_t roundTrip = 0;
  for (int32_t m = 0; m < kMaxMachines; ++m) {
    Machine& machine = machines_[static_cast<size_t>(m)];
    if (machine.Peer < 0 || machine.Watch || (host_ && m == 0) || machine.ShownFrame == 0) continue;
    const uint32_t rtt = transport_->RoundTripMs(machine.Peer);
    roundTrip = std::max(roundTrip, rtt);
    // Where it stands now: what it said, plus the time the saying took and since.
    const double there = machine.ShownFrame + (rtt / 2000.0 + Seconds(now - machine.HeardAt)) / kFrameSeconds;
    const double ahead = static_cast<double>(shown_) - there;
    machine.Ahead += 0.1 * (ahead - machine.Ahead);
    lead = std::max(lead, machine.Ahead);
  }
  // Ahead by more than a frame: each frame a tenth of one later, until even.
  slowdown_ = !stalled && !watch_ && lead > 1.0 ? 0.1 * kFrameSeconds : 0;
  // The input delay follows the round trip, a frame at a time, once a
  // second, from the second second on (ENet's first estimates are guesses).
  if (watch_ || shown_ % 75 != 0 || shown_ < 150 || roundTrip == 0) return;
  const int32_t wanted = std::clamp(static_cast<int32_t>(roundTrip / 2.0 / (kFrameSeconds * 1000)), 0, kMaxInputDelay);
  if (wanted != delay_) {
    delay_ += wanted > delay_ ? 1 : -1;
    delayChanges_.emplace_back(shown_, delay_);
  }
}

void Session::Service(uint32_t timeoutMs) {
  const Clock::time_point now = Clock::now();
  if (lastService_ != Clock::time_point{} && now - lastService_ > kOwnGap) {
    // This machine was away (stopped, swapped out): the others were not
    // silent for that long, it did not listen.
    for (Machine& m : machines_) m.HeardAt += now - lastService_;
  }
  Transport::Event event;
  bool got = transport_->Poll(event, timeoutMs);
  while (got) {
    Handle(event);
    got = transport_->Poll(event, 0);
  }
  if (host_) DropWaiting(0, true);
  lastService_ = Clock::now();
  CheckSilence();
  SendInputs(false);
}

void Session::CheckSilence() {
  if (phase_ != Phase::Playing) return;
  const Clock::time_point now = Clock::now();
  const uint32_t frame = confirmed_ + 1;
  if (!host_) {
    const Machine& h = machines_[0];
    if (h.Peer < 0) return;
    const uint32_t limit = kHostSilenceMs + (h.ShownFrame == 0 ? kFirstWordMs : 0);
    if (Milliseconds(now - h.HeardAt) >= limit) {
      Fail("Lost the connection to " + Lower(Name(1)) + " at frame " + std::to_string(frame),
           Abort{AbortReason::LostHost, static_cast<uint8_t>(ship_), frame}, !watch_);
    }
    return;
  }
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    Machine& machine = machines_[static_cast<size_t>(m)];
    if (machine.Peer < 0) continue;
    const uint32_t limit = kSilenceMs + (machine.ShownFrame == 0 ? kFirstWordMs : 0);
    if (Milliseconds(now - machine.HeardAt) < limit) continue;
    if (machine.Watch) {
      // A watcher gone quiet is let go; the game never waits for one.
      transport_->Drop(machine.Peer, 0);
      machine = Machine{};
      continue;
    }
    Fail("Lost the connection to " + Lower(Name(machine.Ship)) + " at frame " + std::to_string(frame),
         Abort{AbortReason::Silent, static_cast<uint8_t>(machine.Ship), frame}, true);
    return;
  }
}

void Session::FillControls(ShipControls& out, int32_t ship, uint32_t from, uint32_t to) const {
  out = ShipControls{};
  from = std::max<uint32_t>(from, 1);
  if (from > to) return;
  out.First = from;
  for (uint32_t f = from; f <= to; ++f) {
    const uint16_t mask = knownMasks_[f - 1][static_cast<size_t>(ship - 1)];
    if (out.Runs > 0 && out.Run[out.Runs - 1u].Mask == mask && out.Run[out.Runs - 1u].Frames < 255) {
      ++out.Run[out.Runs - 1u].Frames;
    } else if (out.Runs < kMostRuns) {
      out.Run[out.Runs++] = ControlRun{mask, 1};
    } else {
      break;  // the rest goes in the next datagram
    }
  }
}

void Session::SendInputs(bool force) {
  if (phase_ != Phase::Playing && phase_ != Phase::Ended) return;
  if (player_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  bool sent = false;
  for (int32_t m = 0; m < kMaxMachines; ++m) {
    Machine& machine = machines_[static_cast<size_t>(m)];
    if (machine.Peer < 0 || (host_ && m == 0) || (machine.Direct && !machine.Linked)) continue;
    if (!force && now - machine.SentAt < kResendEvery) continue;
    Inputs in;
    in.Frame = shown_;
    in.Known = known_;
    for (int32_t s = 1; s <= shipCount_; ++s) {
      const uint32_t from = machine.Known[static_cast<size_t>(s - 1)] + 1;
      const uint32_t known = known_[static_cast<size_t>(s - 1)];
      ShipControls& c = in.Ships[static_cast<size_t>(s - 1)];
      if (!host_) {
        if (Mine(s)) FillControls(c, s, from, known);
      } else if (machine.Watch) {
        // Watchers see confirmed frames only, and the one after them for the
        // Escape that may end the game there.
        FillControls(c, s, from, std::min(known, confirmed_ + 1));
      } else if (owner_[static_cast<size_t>(s - 1)] != m) {
        FillControls(c, s, from, known);
      }
    }
    if (host_) {
      in.DigestsKnown = machine.DigestsKnown;
    } else if (!watch_ && m == 0 && digestsSent_ < final_) {
      const auto& ring = digests_[static_cast<size_t>(ship_ - 1)];
      // The next ones not yet sent, a few a datagram: a burst of frames made
      // final at once goes over the next datagrams, each frame compared.
      in.DigestsFrom = std::max(digestsSent_ + 1, final_ > kDigestRing / 2 ? final_ - kDigestRing / 2 : 1);
      for (uint32_t f = in.DigestsFrom; f <= final_ && in.DigestCount < kMostDigests; ++f) {
        in.Digests[in.DigestCount++] = ring[f % kDigestRing].Value;
      }
      digestsSent_ = in.DigestsFrom + in.DigestCount - 1;
    }
    const size_t n = Encode(in, buffer_);
    transport_->SendUnreliable(machine.Peer, std::span<const uint8_t>(buffer_.data(), n));
    machine.SentAt = now;
    sent = true;
  }
  if (sent) transport_->Flush();
}

bool Session::Acknowledged() const {
  for (int32_t m = 0; m < kMaxMachines; ++m) {
    const Machine& machine = machines_[static_cast<size_t>(m)];
    if (machine.Peer < 0 || (host_ && m == 0) || machine.Direct) continue;
    for (int32_t s = 1; s <= shipCount_; ++s) {
      const uint32_t has = machine.Known[static_cast<size_t>(s - 1)];
      const uint32_t known = known_[static_cast<size_t>(s - 1)];
      if (!host_ ? Mine(s) && has < known
                 : (machine.Watch ? has < std::min(known, confirmed_ + 1)
                                  : owner_[static_cast<size_t>(s - 1)] != m && has < known)) {
        return false;
      }
    }
  }
  return true;
}

void Session::Send(int32_t machine, const Message& message) {
  // buffer_ is shared, so the next Send overwrites these bytes.
  const size_t n = Encode(message, buffer_);
  transport_->Send(machines_[static_cast<size_t>(machine)].Peer, std::span<const uint8_t>(buffer_.data(), n));
}

void Session::SendAll(const Message& message, int32_t except) {
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    if (m != except && machines_[static_cast<size_t>(m)].Peer >= 0) Send(m, message);
  }
}

// The first failure stands: a later one does not replace its text. With `tell`, the other side is
// sent the reason and the queue is flushed at once, since Poll does no more work after a failure.
void Session::Fail(std::string problem, const Abort& abort, bool tell) {
  if (phase_ == Phase::Failed) return;
  phase_ = Phase::Failed;
  problem_ = std::move(problem);
  if (!tell) return;
  if (host_) {
    SendAll(abort);
  } else if (machines_[0].Peer >= 0) {
    Send(0, abort);
  }
  transport_->Flush();
}

std::string Session::Name(int32_t ship) const {
  if (ship == 1) return "The host" + (hostText_.empty() ? std::string() : " (" + hostText_ + ")");
  for (const Machine& m : machines_) {
    if (m.Ship == ship && !m.Text.empty()) return "Ship " + std::to_string(ship) + "'s machine (" + m.Text + ")";
  }
  return "Ship " + std::to_string(ship) + "'s machine";
}

std::string Session::Describe(const Abort& a) const {
  const std::string who = a.Ship == 1 ? "the host" : "ship " + std::to_string(a.Ship) + "'s machine";
  const std::string frame = std::to_string(a.Frame);
  switch (a.Reason) {
    case AbortReason::Left: return Capital(who + " left the game at frame " + frame);
    case AbortReason::Silent: return "The host lost the connection to " + who + " at frame " + frame;
    case AbortReason::LostHost: return Capital(who + " lost the connection to the host at frame " + frame);
    case AbortReason::OutOfStep:
      return OutOfStepText(a, [](int32_t ship) {
        return ship == 1 ? std::string("the host") : "ship " + std::to_string(ship) + "'s machine";
      });
  }
  return "The game ended";
}

void Session::Close() {
  if (!transport_) return;
  // The others may still need this machine's last controls, or (host)
  // those it relays: serve them until they have all, or for a few seconds.
  if (player_ != nullptr && (phase_ == Phase::Ended || phase_ == Phase::Playing)) {
    if (phase_ == Phase::Playing) phase_ = Phase::Ended;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kCloseMs);
    while (!Acknowledged() && Clock::now() < end) {
      Transport::Event event;
      if (transport_->Poll(event, 2)) {
        Handle(event);
        while (transport_->Poll(event, 0)) Handle(event);
      }
      SendInputs(false);
    }
  }
  transport_->Flush();
  transport_->Close(500);
}

NetStats Session::Stats() const {
  // The byte counts live in the transport and are added to a copy, so stats_ itself stays
  // unchanged.
  NetStats s = stats_;
  s.BytesSent = transport_->BytesSent();
  s.BytesReceived = transport_->BytesReceived();
  return s;
}

}  // namespace skirmora::net
