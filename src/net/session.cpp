#include "net/session.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "state/controls.h"
#include "state/random.h"

namespace skirmora::net {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

uint64_t Milliseconds(Clock::duration d) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

std::string Capital(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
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
  const auto named = [&name](int32_t ship) {
    std::string s = name(ship);
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
  };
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

Session::Session(std::unique_ptr<Transport> transport, bool host, uint64_t fingerprint)
    : transport_(std::move(transport)), host_(host), fingerprint_(fingerprint) {}

Session::~Session() = default;

std::unique_ptr<Session> Session::Host(uint16_t port, uint64_t fingerprint, int32_t shipCount, std::string& error) {
  auto transport = Transport::Listen(port, kMaxConnections, error);
  if (!transport) return nullptr;
  std::unique_ptr<Session> s(new Session(std::move(transport), true, fingerprint));
  s->phase_ = Phase::Lobby;
  s->ship_ = 1;
  s->shipCount_ = std::clamp(shipCount, 2, kNetShips);
  return s;
}

std::unique_ptr<Session> Session::Join(const Endpoint& host, uint64_t fingerprint, std::string& error,
                                       uint32_t version) {
  auto transport = Transport::Connect(host, version, error);
  if (!transport) return nullptr;
  std::unique_ptr<Session> s(new Session(std::move(transport), false, fingerprint));
  s->hostText_ = host.Text();
  s->connectStart_ = Clock::now();
  return s;
}

int32_t Session::Clients() const {
  int32_t n = 0;
  for (int32_t m = 1; m < kMaxMachines; ++m) n += machines_[static_cast<size_t>(m)].Ship != 0 ? 1 : 0;
  return n;
}

bool Session::Full() const { return host_ && Clients() == shipCount_ - 1; }

void Session::SetShipCount(int32_t shipCount) {
  if (!host_ || phase_ != Phase::Lobby) return;
  shipCount_ = std::clamp(shipCount, 2, kNetShips);
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    Machine& machine = machines_[static_cast<size_t>(m)];
    if (machine.Ship > shipCount_) {
      owner_[static_cast<size_t>(machine.Ship - 1)] = 0;
      transport_->Drop(machine.Peer, kRefusedFull);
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
  if (host_ && phase_ == Phase::Lobby) DropWaiting(0, true);
  if (phase_ == Phase::Connecting && Milliseconds(Clock::now() - connectStart_) >= kConnectMs) {
    phase_ = Phase::Failed;
    problem_ = "No answer from " + hostText_;
  }
}

int32_t Session::MachineOf(int32_t peer) const {
  for (int32_t m = 0; m < kMaxMachines; ++m) {
    if (machines_[static_cast<size_t>(m)].Peer == peer && peer >= 0) return m;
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
  // The lowest ship no client has: a ship left in the lobby goes to the next.
  // Only clients hold machines, so a free ship always finds one.
  for (int32_t ship = 2; ship <= shipCount_; ++ship) {
    if (owner_[static_cast<size_t>(ship - 1)] != 0) continue;
    for (int32_t m = 1; m < kMaxMachines; ++m) {
      Machine& machine = machines_[static_cast<size_t>(m)];
      if (machine.Peer >= 0) continue;
      machine = Machine{peer, ship, 1, transport_->PeerText(peer)};
      owner_[static_cast<size_t>(ship - 1)] = m;
      Send(m, Welcome{static_cast<uint8_t>(ship), static_cast<uint8_t>(shipCount_)});
      transport_->Flush();
      return;
    }
  }
  transport_->Drop(peer, kRefusedFull);
}

void Session::Handle(const Transport::Event& event) {
  using Type = Transport::EventType;
  if (event.Type == Type::Connected) {
    if (!host_) {
      if (phase_ != Phase::Connecting) return;
      machines_[0] = Machine{event.Peer, 1, 1, hostText_};
      phase_ = Phase::Lobby;
      Send(0, Hello{fingerprint_});
      transport_->Flush();
      return;
    }
    if (event.Data != kProtocolVersion) {
      transport_->Drop(event.Peer, kRefusedVersion);
      return;
    }
    // A ship is given only for a hello; until then the connection holds
    // nothing but its room in the transport, and only for kHelloMs.
    if (phase_ != Phase::Lobby || Full() || event.Peer < 0 || event.Peer >= kMaxConnections) {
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
    if (m < 0) return;
    Machine& machine = machines_[static_cast<size_t>(m)];
    if (!host_) {
      machine = Machine{};
      if (phase_ == Phase::Playing) {
        const bool over = escapeSeen_ || (start_.Frames != 0 && nextBundle_ > start_.Frames);
        if (over) {
          phase_ = Phase::Ended;
        } else {
          Fail("The host (" + hostText_ + ") left the game at frame " + std::to_string(frame_), {}, false);
        }
      } else if (event.Data == kRefusedFull) {
        phase_ = Phase::Failed, problem_ = "Refused: the game is full";
      } else if (event.Data == kRefusedVersion) {
        phase_ = Phase::Failed, problem_ = "Refused: another version of the game";
      } else {
        phase_ = Phase::Failed, problem_ = "The host (" + hostText_ + ") closed the game";
      }
      return;
    }
    if (phase_ == Phase::Playing && machine.Escaped) {
      // It ended the game with Escape while it waited: its controls up to
      // the Escape are in, and nothing more is asked of it.
      machine.Peer = -1;
      return;
    }
    const int32_t ship = machine.Ship;
    const std::string name = Name(ship);
    if (ship != 0) owner_[static_cast<size_t>(ship - 1)] = 0;
    machine = Machine{};
    if (phase_ == Phase::Playing && ship != 0) {
      Fail(name + " left the game at frame " + std::to_string(frame_),
           Abort{AbortReason::Left, static_cast<uint8_t>(ship), frame_}, true);
    }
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
  } else {
    ClientMessage(message);
  }
}

void Session::HostMessage(int32_t m, const Message& message) {
  Machine& machine = machines_[static_cast<size_t>(m)];
  // A second hello lands here too: the machine has its ship already.
  if (phase_ != Phase::Playing || machine.Ship == 0) {
    ++stats_.Unexpected;
    return;
  }
  if (const auto* c = std::get_if<Controls>(&message)) {
    // Reliable and in order on the way; anything else is a replay or a forgery.
    if (c->Frame != machine.NextFrame || c->Frame > frame_ + kRing / 2) {
      ++stats_.OutOfOrder;
      return;
    }
    for (int32_t s = 0; s < kNetShips; ++s) {
      if (c->Masks[static_cast<size_t>(s)] != 0 && (s >= shipCount_ || owner_[static_cast<size_t>(s)] != m)) {
        ++stats_.Unexpected;  // controls of a ship it does not fly
        return;
      }
    }
    Slot& slot = slots_[c->Frame % kRing];
    if (slot.Frame != c->Frame) slot = Slot{c->Frame};
    for (int32_t s = 0; s < shipCount_; ++s) {
      if (owner_[static_cast<size_t>(s)] == m) slot.Masks[static_cast<size_t>(s)] = c->Masks[static_cast<size_t>(s)];
    }
    slot.Escape = slot.Escape || c->Escape;
    slot.Have = static_cast<uint8_t>(slot.Have | 1u << m);
    machine.Escaped = machine.Escaped || c->Escape;
    ++machine.NextFrame;
    return;
  }
  if (const auto* h = std::get_if<StateHash>(&message)) {
    // Each machine's hashes come one interval apart; a client may hash a
    // frame before the host does, never one the host has not yet sent.
    StateHash& last = hashes_[static_cast<size_t>(m)];
    if (h->Frame != last.Frame + kHashInterval || h->Frame > frame_) {
      ++stats_.OutOfOrder;
      return;
    }
    last = *h;
    CompareHashes(h->Frame);
    return;
  }
  if (const auto* a = std::get_if<Abort>(&message)) {
    // Only a machine's own view: it names itself, and knows no one else's game.
    Abort relayed = *a;
    relayed.Ship = static_cast<uint8_t>(machine.Ship);
    relayed.Groups = {};
    SendAll(relayed, m);
    Fail(Describe(relayed), relayed, false);
    transport_->Flush();
    return;
  }
  ++stats_.Unexpected;
}

void Session::ClientMessage(const Message& message) {
  if (const auto* w = std::get_if<Welcome>(&message)) {
    if (phase_ != Phase::Lobby || ship_ != 0) {
      ++stats_.Unexpected;
      return;
    }
    ship_ = w->Ship;
    shipCount_ = w->ShipCount;
    return;
  }
  if (const auto* s = std::get_if<StartGame>(&message)) {
    if (phase_ != Phase::Lobby || ship_ == 0) {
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
    return;
  }
  if (phase_ != Phase::Playing) {
    ++stats_.Unexpected;
    return;
  }
  if (const auto* c = std::get_if<Controls>(&message)) {
    if (c->Frame != nextBundle_ || c->Frame > frame_ + kRing / 2) {
      ++stats_.OutOfOrder;
      return;
    }
    for (int32_t s = shipCount_; s < kNetShips; ++s) {
      if (c->Masks[static_cast<size_t>(s)] != 0) {
        ++stats_.Unexpected;
        return;
      }
    }
    Slot& slot = slots_[c->Frame % kRing];
    slot = Slot{c->Frame, c->Masks, c->Escape, 1};
    ++nextBundle_;
    // The game's last frame is in: the host may leave from now on.
    escapeSeen_ = escapeSeen_ || c->Escape;
    return;
  }
  if (const auto* a = std::get_if<Abort>(&message)) {
    Fail(Describe(*a), *a, false);
    return;
  }
  ++stats_.Unexpected;
}

void Session::CompareHashes(uint32_t frame) {
  const StateHash* mine = frame == ownHash_.Frame ? &ownHash_ : frame == previousHash_.Frame ? &previousHash_ : nullptr;
  if (!host_ || mine == nullptr || phase_ != Phase::Playing) return;
  // The hash of each machine, by its first ship.
  std::array<const StateHash*, kNetShips> hashes{};
  hashes[0] = mine;
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    const Machine& machine = machines_[static_cast<size_t>(m)];
    if (machine.Ship == 0) continue;
    const StateHash& hash = hashes_[static_cast<size_t>(m)];
    if (hash.Frame != frame) return;  // not all in yet
    hashes[static_cast<size_t>(machine.Ship - 1)] = &hash;
  }
  // Machines with the same game share a group, numbered as first met.
  Abort abort{AbortReason::OutOfStep, 0, frame};
  std::array<uint64_t, kNetShips> games{};
  std::array<int32_t, kNetShips> members{};
  uint8_t groups = 0;
  for (size_t s = 0; s < hashes.size(); ++s) {
    if (hashes[s] == nullptr) continue;
    uint8_t g = 0;
    while (g < groups && games[g] != hashes[s]->Value) ++g;
    if (g == groups) games[groups++] = hashes[s]->Value;
    abort.Groups[s] = static_cast<uint8_t>(g + 1);
    ++members[g];
  }
  if (groups == 1) return;
  // Only one machine against all the others agreeing is known to be wrong:
  // between two machines, or with no majority, any of them may be.
  if (groups == 2 && std::min(members[0], members[1]) == 1 && std::max(members[0], members[1]) >= 2) {
    const uint8_t odd = members[0] == 1 ? 1 : 2;
    for (size_t s = 0; s < abort.Groups.size(); ++s) {
      if (abort.Groups[s] == odd) abort.Ship = static_cast<uint8_t>(s + 1);
    }
  }
  Fail(OutOfStepText(abort, [this](int32_t ship) { return Name(ship); }), abort, true);
}

void Session::Send(int32_t machine, const Message& message) {
  const size_t n = Encode(message, buffer_);
  transport_->Send(machines_[static_cast<size_t>(machine)].Peer, std::span<const uint8_t>(buffer_.data(), n));
}

void Session::SendAll(const Message& message, int32_t except) {
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    if (m != except && machines_[static_cast<size_t>(m)].Ship != 0) Send(m, message);
  }
}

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
    if (m.Ship == ship && m.Peer >= 0) return "Ship " + std::to_string(ship) + "'s machine (" + m.Text + ")";
  }
  return "Ship " + std::to_string(ship) + "'s machine";
}

std::string Session::Describe(const Abort& a) const {
  const std::string who = a.Ship == 1 ? "the host" : "ship " + std::to_string(a.Ship) + "'s machine";
  const std::string frame = std::to_string(a.Frame);
  switch (a.Reason) {
    case AbortReason::Left: return Capital(who + " left the game at frame " + frame);
    case AbortReason::Silent: return Capital(who + " stopped answering at frame " + frame);
    case AbortReason::OutOfStep:
      return OutOfStepText(a, [](int32_t ship) {
        return ship == 1 ? std::string("the host") : "ship " + std::to_string(ship) + "'s machine";
      });
  }
  return "The game ended";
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
  SendAll(start_);
  transport_->Flush();
  phase_ = Phase::Playing;
}

void Session::Attach(const Game& game) {
  const int32_t ships = std::min<int32_t>(game.World.Ships.Count(), kNetShips);
  for (int32_t s = 1; s <= ships; ++s) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      localBindings_[static_cast<size_t>(s - 1)][c] = game.World.Ships[s].*kControls[c].Field;
    }
  }
}

uint16_t Session::MaskOf(int32_t ship, const KeyStateArray& keys) const {
  uint16_t mask = 0;
  for (size_t c = 0; c < kControls.size(); ++c) {
    const int32_t code = localBindings_[static_cast<size_t>(ship - 1)][c];
    if (code >= 0 && code <= 255 && keys[static_cast<size_t>(code)] != 0) mask = static_cast<uint16_t>(mask | 1u << c);
  }
  return mask;
}

void Session::PutLocal(uint32_t frame, const KeyStateArray& keys) {
  Controls c{frame};
  for (int32_t s = 1; s <= shipCount_; ++s) {
    const bool mine = host_ ? owner_[static_cast<size_t>(s - 1)] == 0 : s == ship_;
    if (mine) c.Masks[static_cast<size_t>(s - 1)] = MaskOf(s, keys);
  }
  c.Escape = keys[kEscapeCode] != 0;
  if (!host_) {
    Send(0, c);
    return;
  }
  Slot& slot = slots_[frame % kRing];
  if (slot.Frame != frame) slot = Slot{frame};
  for (int32_t s = 0; s < shipCount_; ++s) {
    if (owner_[static_cast<size_t>(s)] == 0) slot.Masks[static_cast<size_t>(s)] = c.Masks[static_cast<size_t>(s)];
  }
  slot.Escape = slot.Escape || c.Escape;
  slot.Have = static_cast<uint8_t>(slot.Have | 1u);
}

bool Session::Ready(uint32_t frame) const {
  const Slot& slot = slots_[frame % kRing];
  if (slot.Frame != frame) return false;
  if (!host_) return true;
  uint8_t needed = 1;
  for (int32_t m = 1; m < kMaxMachines; ++m) {
    if (machines_[static_cast<size_t>(m)].Ship != 0) needed = static_cast<uint8_t>(needed | 1u << m);
  }
  return (slot.Have & needed) == needed;
}

void Session::SendHash(uint32_t frame, uint64_t value) {
  previousHash_ = ownHash_;
  ownHash_ = StateHash{frame, value};
  if (host_) {
    CompareHashes(frame);
  } else {
    Send(0, ownHash_);
  }
}

bool Session::Wait(uint32_t frame) {
  const Clock::time_point start = Clock::now();
  Transport::Event event;
  while (phase_ == Phase::Playing && !Ready(frame)) {
    if (transport_->Poll(event, 2)) {
      Handle(event);
      while (phase_ == Phase::Playing && transport_->Poll(event, 0)) Handle(event);
      if (phase_ != Phase::Playing || Ready(frame)) break;
    }
    const Clock::duration waited = Clock::now() - start;
    // A client waits a little for the host every frame; only a wait of a
    // frame or more leaves the window to itself for long enough to matter.
    if (waited >= LateFrames::kFramePeriod) {
      if (whileWaiting_ && whileWaiting_()) return true;
      // A client's Escape for a frame yet to come ends the game now: that
      // client may have left already, and the one waited for may be long
      // in coming.
      if (host_ && std::any_of(machines_.begin(), machines_.end(), [](const Machine& m) { return m.Escaped; })) {
        return true;
      }
    }
    if (host_ && Milliseconds(waited) >= kSilenceMs) {
      // Name the first machine whose controls are missing.
      const Slot& slot = slots_[frame % kRing];
      for (int32_t m = 1; m < kMaxMachines; ++m) {
        const Machine& machine = machines_[static_cast<size_t>(m)];
        if (machine.Ship == 0 || (slot.Frame == frame && (slot.Have & 1u << m) != 0)) continue;
        Fail(Name(machine.Ship) + " stopped answering at frame " + std::to_string(frame),
             Abort{AbortReason::Silent, static_cast<uint8_t>(machine.Ship), frame}, true);
        break;
      }
    } else if (!host_ && Milliseconds(waited) >= kHostSilenceMs) {
      Fail(Name(1) + " stopped answering at frame " + std::to_string(frame), {}, false);
    }
  }
  return false;
}

void Session::EndByEscape(uint32_t frame) {
  if (host_) {
    // This frame, the next every client expects from the host, ends the
    // game: a frame with Escape never plays, so the controls still missing
    // from it count for nothing.
    SendAll(Controls{frame, {}, true});
  } else {
    // The frame after the last one sent: the host ends the game there, or
    // sooner if it is itself waiting.
    Send(0, Controls{frame + start_.InputDelay + 1, {}, true});
  }
  transport_->Flush();
  escapeSeen_ = true;
  phase_ = Phase::Ended;
}

void Session::PressControls(const Game& game, KeyStateArray& keys) {
  const auto end = [&keys] {
    keys.fill(0);
    keys[kEscapeCode] = 128;
  };
  // Frames already in when the host left at the end still play.
  if (phase_ != Phase::Playing && (phase_ != Phase::Ended || !Ready(frame_ + 1))) return end();
  const Clock::time_point asked = Clock::now();
  const uint32_t frame = ++frame_;
  ++stats_.Frames;
  const uint32_t delay = start_.InputDelay;

  if (frame > 1 && (frame - 1) % kHashInterval == 0) SendHash(frame - 1, HashWorld(game.World));
  if (frame == 1) {
    for (uint32_t f = 1; f <= delay; ++f) {
      KeyStateArray lead{};
      if (leadIn_) leadIn_(static_cast<int32_t>(f), lead);
      PutLocal(f, lead);
    }
  }
  PutLocal(frame + delay, keys);
  transport_->Flush();

  Transport::Event event;
  while (phase_ == Phase::Playing && transport_->Poll(event, 0)) Handle(event);
  if (phase_ == Phase::Playing && !Ready(frame) && Wait(frame)) {
    EndByEscape(frame);
    return end();
  }
  // A host that ends the game after its last frame may be heard leaving
  // before that frame plays here: what has arrived still plays.
  if (phase_ == Phase::Failed || !Ready(frame)) return end();
  late_.Count(frame, asked, Clock::now(), stats_);

  const Slot& slot = slots_[frame % kRing];
  if (host_) {
    SendAll(Controls{frame, slot.Masks, slot.Escape});
    transport_->Flush();
  }
  keys.fill(0);
  for (int32_t s = 1; s <= std::min(game.ShipCount, shipCount_); ++s) {
    const uint16_t mask = slot.Masks[static_cast<size_t>(s - 1)];
    for (size_t c = 0; c < kControls.size(); ++c) {
      const int32_t code = game.World.Ships[s].*kControls[c].Field;
      if ((mask & 1u << c) != 0 && code >= 0 && code <= 255) keys[static_cast<size_t>(code)] = 128;
    }
  }
  if (slot.Escape) {
    keys[kEscapeCode] = 128;
    escapeSeen_ = true;
    phase_ = Phase::Ended;
  }
}

void Session::Close() {
  if (!transport_) return;
  transport_->Flush();
  transport_->Close(500);
}

NetStats Session::Stats() const {
  NetStats s = stats_;
  s.BytesSent = transport_->BytesSent();
  s.BytesReceived = transport_->BytesReceived();
  return s;
}

}  // namespace skirmora::net
