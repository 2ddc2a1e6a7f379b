#pragma once
// A network game in lockstep. Every machine runs the same frames on the same
// controls: each reads its own ships' ten controls from its own keyboard with
// its own bindings, sends them a few frames ahead, and plays a frame only once
// the controls of every ship for it are in. The host flies ship 1 and every
// ship no client takes, collects the clients' controls and hands every frame's
// full set to all; every machine then presses the keys the host's bindings
// give those controls, so the rules see the very same snapshot everywhere.
// Once a second every machine hashes the game and the host compares the
// hashes of all; a difference, a machine that leaves or falls silent, or Escape on any machine
// ends the game on all of them.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/transport.h"
#include "net/wire.h"
#include "state/control_source.h"
#include "state/game.h"

namespace skirmora::net {

// Refusals, as the disconnect word a host gives a client it turns away.
inline constexpr uint32_t kRefusedFull = 1;
inline constexpr uint32_t kRefusedVersion = 2;

// A client that hears nothing of its host for this long gives up: longer than
// the host's own wait for a client, so a silent client is named by the host.
inline constexpr uint32_t kHostSilenceMs = kSilenceMs + 2000;
// How long a client waits for the host's answer to its connection.
inline constexpr uint32_t kConnectMs = 3000;
// A connection that has not said hello by then is dropped: it holds no ship
// meanwhile, but it holds one of the host's connections.
inline constexpr uint32_t kHelloMs = 3000;

struct NetStats {
  // Messages thrown away, by why. None of them is acted on.
  uint64_t Malformed = 0;     // wrong size, kind or field, not our magic
  uint64_t OtherVersion = 0;  // well formed, but another protocol version
  uint64_t Unexpected = 0;    // a kind that has no place now or from that sender
  uint64_t OutOfOrder = 0;    // a frame other than the next one, a hash of no frame we know
  uint64_t Strangers = 0;     // from a machine that is not in the game
  // Frames that came late against 75 frames a second, and by how much. The
  // schedule gives each frame a slot of 1/75 s: it starts when frame 1's
  // controls are in (until then the others are still starting), and each
  // next slot begins as the one before ends, or when the frame before could
  // play if that was later, so that one stall is not counted again for every
  // frame behind it. A frame is late when this machine waits for its controls
  // past the end of its slot; a wait within the slot holds nothing back (a
  // client waits a little for the host's controls every frame).
  // StalledSeconds adds up the waits past the slots' ends: how far the network
  // set the game back against 75 frames a second.
  int64_t Stalls = 0;
  double StalledSeconds = 0;
  double LongestStall = 0;
  int64_t Frames = 0;
  uint64_t BytesSent = 0;
  uint64_t BytesReceived = 0;
  uint64_t Dropped() const { return Malformed + OtherVersion + Unexpected + OutOfOrder + Strangers; }
};

// Counts the late frames of NetStats on the clock the caller reads.
class LateFrames {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 75);

  // Frame `frame` asked for its controls at `asked` and had them all at `in`.
  void Count(uint32_t frame, Clock::time_point asked, Clock::time_point in, NetStats& stats);

 private:
  Clock::time_point next_{};  // where the next frame's slot begins
};

// The host's bindings and settings as they travel; ships 1..ShipCount.
void PutBindings(const Game& game, StartGame& start);
// Every machine plays with the host's bindings and random numbers.
void TakeBindings(const StartGame& start, Game& game);
void TakeRandom(const StartGame& start, Game& game);

// What a game out of step says, naming each machine by its first ship.
std::string OutOfStepText(const Abort& abort, const std::function<std::string(int32_t ship)>& name);

class Session final : public ControlSource {
 public:
  enum class Phase { Connecting, Lobby, Playing, Ended, Failed };

  ~Session() override;
  // The host's side: listens on `port`; clients take ships 2..shipCount in
  // the order they join. Null with `error` set when the port cannot be had.
  static std::unique_ptr<Session> Host(uint16_t port, uint64_t fingerprint, int32_t shipCount, std::string& error);
  // A client's side: starts connecting to the host. `version` is what the
  // handshake claims; only tests claim another.
  static std::unique_ptr<Session> Join(const Endpoint& host, uint64_t fingerprint, std::string& error,
                                       uint32_t version = kProtocolVersion);

  // Before the game: handles what arrived, waiting at most `timeoutMs` for it.
  void Poll(uint32_t timeoutMs);
  Phase State() const { return phase_; }
  // Why the game could not start or why it ended, when that was not Escape.
  const std::string& Problem() const { return problem_; }
  // The ship this machine's player flies: 1 on the host, 0 until welcomed.
  int32_t Ship() const { return ship_; }
  // Host: how many clients have a ship, and whether every ship but 1 has one.
  int32_t Clients() const;
  bool Full() const;
  // Host: connections open, with a ship, waiting for their hello, or in the handshake.
  int32_t Connections() const { return transport_->Connections(); }
  // Host, before the start: ships beyond the new count lose their clients.
  void SetShipCount(int32_t shipCount);
  const std::string& HostText() const { return hostText_; }

  // Host: sends the start to every client. Client: the start it received.
  void Begin(const StartGame& start);
  const StartGame& Start() const { return start_; }

  // Takes this machine's bindings for its own ships from `game` (before the
  // host's replace them), and from then on presses every ship's controls.
  void Attach(const Game& game);
  // Keys of the first frames, whose controls are sent before the game has
  // read any keyboard (a script knows them; a player presses nothing yet).
  void SetLeadIn(std::function<void(int32_t frame, KeyStateArray& keys)> leadIn) { leadIn_ = std::move(leadIn); }
  // Asked over and over, a few milliseconds apart, once a frame has waited a
  // whole frame for another machine: it keeps the window alive, and true
  // (this machine's player pressed Escape) ends the game at once.
  void SetWhileWaiting(std::function<bool()> whileWaiting) { whileWaiting_ = std::move(whileWaiting); }
  void PressControls(const Game& game, KeyStateArray& keys) override;

  // Tells the others the game is over and lets the last messages go.
  void Close();
  NetStats Stats() const;

 private:
  struct Machine {
    int32_t Peer = -1;
    int32_t Ship = 0;  // host: every client machine has one
    uint32_t NextFrame = 1;
    std::string Text;
    bool Escaped = false;  // it sent an Escape: the game ends, it may leave
  };
  struct Slot {
    uint32_t Frame = 0;
    std::array<uint16_t, kNetShips> Masks{};
    bool Escape = false;
    uint8_t Have = 0;  // host: bit m for machine m's controls
  };
  static constexpr size_t kRing = 16;
  static constexpr int32_t kMaxMachines = kNetShips;  // 0 is the host

  Session(std::unique_ptr<Transport> transport, bool host, uint64_t fingerprint);
  void Handle(const Transport::Event& event);
  void HandleMessage(int32_t machine, const Message& message);
  void HostMessage(int32_t machine, const Message& message);
  void ClientMessage(const Message& message);
  int32_t MachineOf(int32_t peer) const;
  bool Waiting(int32_t peer) const;
  void Seat(int32_t peer, const Hello& hello);
  void DropWaiting(uint32_t data, bool onlyOverdue);
  void Send(int32_t machine, const Message& message);
  void SendAll(const Message& message, int32_t except = -1);
  void Fail(std::string problem, const Abort& abort, bool tell);
  void Failed(const Abort& abort);
  std::string Name(int32_t ship) const;
  std::string Describe(const Abort& abort) const;
  bool Ready(uint32_t frame) const;
  // Waits for the frame's controls; true when an Escape ends the game first.
  bool Wait(uint32_t frame);
  void EndByEscape(uint32_t frame);
  void PutLocal(uint32_t frame, const KeyStateArray& keys);
  void SendHash(uint32_t frame, uint64_t value);
  // Host: once every machine's hash of `frame` is in, ends the game if they differ.
  void CompareHashes(uint32_t frame);
  uint16_t MaskOf(int32_t ship, const KeyStateArray& keys) const;

  std::unique_ptr<Transport> transport_;
  bool host_;
  uint64_t fingerprint_;
  Phase phase_ = Phase::Connecting;
  std::string problem_;
  int32_t ship_ = 0;
  int32_t shipCount_ = 2;
  std::string hostText_;
  std::chrono::steady_clock::time_point connectStart_;
  std::array<Machine, kMaxMachines> machines_{};
  // Which machine flies each ship, 0 the host.
  std::array<int32_t, kNetShips> owner_{};
  // Host: when each connection without a hello yet came, by peer; epoch if none.
  std::array<std::chrono::steady_clock::time_point, kMaxConnections> waitingSince_{};
  StartGame start_;
  std::array<std::array<int32_t, kNetControls>, kNetShips> localBindings_{};
  std::function<void(int32_t, KeyStateArray&)> leadIn_;
  std::function<bool()> whileWaiting_;
  std::array<Slot, kRing> slots_{};
  uint32_t frame_ = 0;       // the frame being pressed
  uint32_t nextBundle_ = 1;  // client: the next frame the host's controls are for
  bool escapeSeen_ = false;
  // This machine's last two hashes, and (host) each client's last, by machine.
  StateHash ownHash_;
  StateHash previousHash_;
  std::array<StateHash, kMaxMachines> hashes_{};
  NetStats stats_;
  LateFrames late_;
  Buffer buffer_{};
};

}  // namespace skirmora::net
