#pragma once
// A network game that hides the network. Every machine plays its own ships'
// controls after a small input delay of its own, guesses each other ship's
// as the last it knows, and shows the newest frame at once; when a guess
// turns out wrong, it takes the state back to that frame and plays the
// frames since again, unseen and unheard, before it shows the next. The
// controls travel unreliable and unsequenced, each datagram carrying every
// control its receiver is not known to have, so a lost one costs nothing.
//
// The host flies ship 1 and every ship no client takes, and keeps the
// session: the seats, the start, the end. Clients send it their controls
// and it hands each everyone else's; watching machines get only the frames
// every machine's controls are in. Every such confirmed frame is digested on
// every machine and the host compares them all: a difference, a machine
// that leaves or falls silent, or Escape on a player's machine ends the game
// on all of them.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/transport.h"
#include "net/wire.h"
#include "state/frame_driver.h"
#include "state/game.h"

namespace skirmora::net {

// Refusals, as the disconnect word a host gives a client it turns away.
inline constexpr uint32_t kRefusedFull = 1;
inline constexpr uint32_t kRefusedVersion = 2;
// The host lowered the ship count below the client's ship, before the start.
inline constexpr uint32_t kRefusedShipCount = 3;

// A client that hears nothing of its host for this long gives up: longer than
// the host's own wait for a client, so a silent client is named by the host.
inline constexpr uint32_t kHostSilenceMs = kSilenceMs + 2000;
// How long a client waits for the host's answer to its connection, and a
// connection has to say hello: room for ENet's resends on a lossy line.
inline constexpr uint32_t kConnectMs = 10000;
inline constexpr uint32_t kHelloMs = 8000;
// Frames a machine may show past the last one it has every control for: the
// states it keeps to go back to. Past that it waits.
inline constexpr uint32_t kMostAhead = 16;
// Frames a watching machine stays behind the confirmed game, so that it
// plays on smoothly as the confirmations come in bursts.
inline constexpr uint32_t kWatchBehind = 6;

struct NetStats {
  // Messages thrown away, by why. None of them is acted on.
  uint64_t Malformed = 0;     // wrong size, kind or field, not our magic
  uint64_t OtherVersion = 0;  // well formed, but another protocol version
  uint64_t Unexpected = 0;    // a kind that has no place now or from that sender
  uint64_t OutOfOrder = 0;    // controls or digests of no frame we can take
  uint64_t Strangers = 0;     // from a machine that is not in the game
  // Frames that came late against 75 frames a second (LateFrames).
  int64_t Stalls = 0;
  double StalledSeconds = 0;
  double LongestStall = 0;
  int64_t Frames = 0;  // frames shown
  // Going back: how often, how far at most, and the frames played again.
  int64_t Rollbacks = 0;
  int64_t DeepestRollback = 0;
  int64_t FramesPlayedAgain = 0;
  // Client: direct paths to other players' machines that opened (each
  // counted once, though it may close again at the end).
  int32_t DirectPaths = 0;
  uint64_t BytesSent = 0;
  uint64_t BytesReceived = 0;
  uint64_t Dropped() const { return Malformed + OtherVersion + Unexpected + OutOfOrder + Strangers; }
};

// Counts the late frames of NetStats on the clock the caller reads. The
// schedule gives each frame a slot of 1/75 s: it starts when frame 1 is
// asked for, and each next slot begins as the one before ends, or when the
// frame before could play if that was later, so that one stall is not
// counted again for every frame behind it. A frame is late when this
// machine waits for controls past the end of its slot; StalledSeconds adds
// up those waits: how far the network set the game back.
class LateFrames {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 75);

  // Frame `frame` asked to be shown at `asked` and could be at `in`.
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

// What a network game plays: the session decides which frame comes next,
// with which controls, and when to go back; this plays them, keeps the
// states to go back to and digests them. Frame 0 is the state the game
// starts from.
class FramePlayer {
 public:
  virtual ~FramePlayer() = default;
  // Plays the frame after the current state with every ship's controls;
  // shown, its pictures and sounds go to the game's output, else nowhere.
  virtual void Play(const Masks& masks, bool shown) = 0;
  // Keeps the current state as that of frame `frame`; Back makes a kept
  // frame's state current again. The last kRewindSlots frames are kept.
  virtual void Keep(uint32_t frame) = 0;
  virtual void Back(uint32_t frame) = 0;
  // Kept frame `frame` is final: no control of it or before will change.
  // Returns its digest.
  virtual Digest Final(uint32_t frame) = 0;
};

// The digest of a state: its hash and a byte of each part's.
Digest DigestOf(const WorldState& world);

class Session final : public FrameDriver {
 public:
  enum class Phase { Connecting, Lobby, Playing, Ended, Failed };
  // How a game that is over ended.
  enum class Ending { None, Escape, LastFrame };

  ~Session() override;
  // The host's side: listens on `port` (0: any the system gives); clients
  // take ships 2..shipCount in the order they join. Null with `error` set
  // when the port cannot be had.
  static std::unique_ptr<Session> Host(uint16_t port, uint64_t fingerprint, int32_t shipCount, std::string& error);
  // A client's side: starts connecting to the host, to fly a ship or, with
  // `watch`, to watch. `version` is what the handshake claims; only tests
  // claim another.
  static std::unique_ptr<Session> Join(const Endpoint& host, uint64_t fingerprint, std::string& error,
                                       bool watch = false, uint32_t version = kProtocolVersion);

  // Before the game: handles what arrived, waiting at most `timeoutMs` for it.
  void Poll(uint32_t timeoutMs);
  Phase State() const { return phase_; }
  // Why the game could not start or why it ended, when that was not Escape.
  const std::string& Problem() const { return problem_; }
  // The ship this machine's player flies: 1 on the host, 0 until welcomed
  // and on a machine that watches.
  int32_t Ship() const { return ship_; }
  bool Watching() const { return watch_; }
  bool Welcomed() const { return welcomed_; }
  // Host: how many clients have a ship, whether every ship but 1 has one,
  // and how many machines watch.
  int32_t Clients() const;
  bool Full() const;
  int32_t Watchers() const;
  // Host: connections open, with a ship, waiting for their hello, or in the handshake.
  int32_t Connections() const { return transport_->Connections(); }
  // Host, before the start: ships beyond the new count lose their clients.
  void SetShipCount(int32_t shipCount);
  const std::string& HostText() const { return hostText_; }
  // Host: the UDP port it listens on.
  uint16_t Port() const { return transport_->LocalPort(); }

  // Host: sends the start to every client. Client: the start it received.
  void Begin(const StartGame& start);
  const StartGame& Start() const { return start_; }

  // Takes this machine's bindings for its own ships from `game` (before the
  // host's replace them); from then on `player` plays the frames.
  void Attach(const Game& game, FramePlayer& player);
  // This machine's keys for frame `frame`, from a script, in place of the
  // keyboard's at the moment the frame's controls are read.
  void SetScript(std::function<void(uint32_t frame, KeyStateArray& keys)> script) { script_ = std::move(script); }
  // Asked over and over, a few milliseconds apart, while the game waits
  // for another machine: it keeps the window alive and, after a second,
  // shows `waiting` (empty before); true (this machine's player pressed
  // Escape) ends the game at once.
  void SetWhileWaiting(std::function<bool(const std::string& waiting)> whileWaiting) {
    whileWaiting_ = std::move(whileWaiting);
  }
  bool StepShown(Game& game) override;
  // How much later than its slot the next frame should be shown, in
  // seconds: a fraction of a frame while this machine runs ahead of the
  // others, so that they meet.
  double Slowdown() const { return slowdown_; }
  // This machine's input delay now, and each change as (frame, delay).
  int32_t InputDelay() const { return delay_; }
  const std::vector<std::pair<uint32_t, int32_t>>& DelayChanges() const { return delayChanges_; }

  // Once the game is over: how, and at which frame (the Escape's frame, or
  // the last frame played).
  Ending HowItEnded() const { return ending_; }
  uint32_t EndFrame() const { return endFrame_; }
  // Every ship's controls of every confirmed frame, frame 1 first.
  std::span<const Masks> ConfirmedControls() const {
    const uint32_t last = start_.Frames != 0 ? std::min(confirmed_, start_.Frames) : confirmed_;
    return {knownMasks_.data(), last};
  }
  // The frame a game out of step went apart at, 0 if it did not.
  uint32_t OutOfStepFrame() const { return outOfStep_; }

  // Tells the others the game is over, and serves them until they have
  // every control of this machine they need (a few seconds at most).
  void Close();
  NetStats Stats() const;
  // Rollback CPU a shown frame cost, in microseconds, by frame shown.
  const std::vector<float>& RollbackMicros() const { return rollbackMicros_; }
  // Frames between a control of another machine and the frame shown when
  // it arrived here, one per change of a ship's controls.
  const std::vector<int32_t>& ArrivalLags() const { return arrivalLags_; }

 private:
  using Clock = std::chrono::steady_clock;
  struct Machine {
    int32_t Peer = -1;
    int32_t Ship = 0;  // host: every client that plays has one
    bool Watch = false;
    bool Seated = false;
    std::string Text;
    // Client: another player's machine on a direct path, by its ship; Linked
    // once a connection either way is up (AltPeer the second, if both are).
    bool Direct = false;
    bool Linked = false;
    int32_t AltPeer = -1;
    Endpoint Place;
    // What it has told it has: every control of ship s + 1 up to Known[s].
    std::array<uint32_t, kNetShips> Known{};
    uint32_t DigestsKnown = 0;  // host: the newest frame it sent a digest of
    uint32_t ShownFrame = 0;    // the frame it last said it showed
    Clock::time_point HeardAt{};
    Clock::time_point SentAt{};
    double Ahead = 0;          // how many frames this machine runs ahead of it, smoothed
    uint32_t EscapeFrame = 0;  // the frame its Escape ends the game before, 0 if none
  };
  static constexpr int32_t kMaxMachines = kNetShips + kMaxWatchers;  // 0 is the host
  static constexpr uint32_t kDigestRing = 512;

  Session(std::unique_ptr<Transport> transport, bool host, uint64_t fingerprint);
  void Handle(const Transport::Event& event);
  void HostMessage(int32_t machine, const Message& message);
  void ClientMessage(const Message& message);
  void DirectMessage(int32_t machine, const Message& message);
  void MeetOthers(const Introduce& introduce);
  bool TakeDirect(const Transport::Event& event);
  void Disconnected(int32_t machine, uint32_t data);
  int32_t MachineOf(int32_t peer) const;
  bool Waiting(int32_t peer) const;
  void Seat(int32_t peer, const Hello& hello);
  void DropWaiting(uint32_t data, bool onlyOverdue);
  void Send(int32_t machine, const Message& message);
  void SendAll(const Message& message, int32_t except = -1);
  void Fail(std::string problem, const Abort& abort, bool tell);
  std::string Name(int32_t ship) const;
  std::string Describe(const Abort& abort) const;

  // The game.
  bool Plays(int32_t ship) const { return ship >= 1 && ship <= shipCount_; }
  bool Mine(int32_t ship) const;
  uint16_t& KnownMask(uint32_t frame, int32_t ship);
  uint16_t Guess(uint32_t frame, int32_t ship) const;
  void TakeControls(int32_t machine, const Inputs& inputs);
  void Learn(int32_t ship, uint32_t frame, uint16_t mask);
  void TakeDigests(int32_t machine, const Inputs& inputs);
  void ReadLocal(Game& game);
  void PutLocal(uint32_t frame, const KeyStateArray& keys);
  void Service(uint32_t timeoutMs);
  void CheckSilence();
  void CatchUp();
  void PlayFrame(uint32_t frame, bool shown);
  Masks MasksOf(uint32_t frame) const;
  void FindEnd();
  void Finalize();
  bool Over();
  uint32_t LastNeeded() const;
  bool HasAllOf(const Machine& machine) const;
  bool Acknowledged() const;
  void EscapeNow(uint32_t frame);
  bool CanShow(uint32_t frame) const;
  std::string WaitingText() const;
  void SendInputs(bool force);
  void FillControls(ShipControls& out, int32_t ship, uint32_t from, uint32_t to) const;
  void CompareDigests();
  void Pace(bool stalled);
  uint16_t MaskOf(int32_t ship, const KeyStateArray& keys) const;

  std::unique_ptr<Transport> transport_;
  bool host_;
  bool watch_ = false;
  bool welcomed_ = false;
  uint64_t fingerprint_;
  Phase phase_ = Phase::Connecting;
  std::string problem_;
  int32_t ship_ = 0;
  int32_t shipCount_ = 2;
  std::string hostText_;
  Clock::time_point connectStart_;
  std::array<Machine, kMaxMachines> machines_{};
  // Which machine flies each ship, 0 the host.
  std::array<int32_t, kNetShips> owner_{};
  // Host: when each connection without a hello yet came, by peer; epoch if none.
  std::array<Clock::time_point, kMaxConnections> waitingSince_{};
  StartGame start_;
  std::array<std::array<int32_t, kNetControls>, kNetShips> localBindings_{};
  FramePlayer* player_ = nullptr;
  std::function<void(uint32_t, KeyStateArray&)> script_;
  std::function<bool(const std::string&)> whileWaiting_;

  // Every ship's known controls by frame (frame f at f - 1), from the start
  // for the game's whole length; and those each frame not yet final was
  // last played with, by frame modulo kRewindSlots.
  std::vector<Masks> knownMasks_;
  std::array<Masks, kRewindSlots> played_{};
  std::array<uint32_t, kNetShips> known_{};  // every control of ship s + 1 is in up to this frame
  uint32_t confirmed_ = 0;                   // every control of every ship is in up to this frame
  uint32_t written_ = 0;                     // this machine's own controls are read up to this frame
  uint32_t shown_ = 0;                       // the newest frame played, and shown
  uint32_t final_ = 0;                       // frames up to this one are played with their confirmed controls
  uint32_t rewindFrom_ = 0;                  // the first frame played with a wrong guess, 0 if none
  bool keptStart_ = false;
  int32_t delay_ = kInputDelay;
  std::vector<std::pair<uint32_t, int32_t>> delayChanges_;
  double slowdown_ = 0;
  bool localEscape_ = false;
  Clock::time_point escapedAt_{};
  Ending ending_ = Ending::None;
  uint32_t endFrame_ = 0;
  uint32_t pendingEnd_ = 0;  // a confirmed Escape's frame: the game ends before it
  static constexpr uint32_t kNoEscape = 0xFFFFFFFFu;
  uint32_t earliestEscape_ = kNoEscape;  // the earliest frame any Escape is known for
  uint32_t outOfStep_ = 0;

  // Digests of the frames made final, by frame modulo kDigestRing: this
  // machine's own, and (host) each machine's.
  struct Digested {
    uint32_t Frame = 0;
    Digest Value;
  };
  // By the machine's first ship, 1 at 0: on a client only its own.
  std::array<std::array<Digested, kDigestRing>, kNetShips> digests_{};
  uint32_t compared_ = 0;
  uint32_t digestsSent_ = 0;
  bool met_ = false;  // client: introduced to the other players  // client: the newest digest sent to the host

  Clock::time_point lastService_{};
  NetStats stats_;
  LateFrames late_;
  Clock::duration rollbackSpent_{};  // this shown frame's going back
  std::vector<float> rollbackMicros_;
  std::vector<int32_t> arrivalLags_;
  Buffer buffer_{};
};

}  // namespace skirmora::net
