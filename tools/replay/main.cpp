// skirmora-replay SCENARIO [--draws] [--angle] [--sync-test N] [--host PORT | --join ADDRESS:PORT]:
// runs the game's own frame code on the headless platform as the scenario
// scripts it and prints one JSON object per frame, so that a run can be
// compared bit for bit with another build. --draws adds every copy onto the
// back buffer; --angle adds the last angle GetAngle keeps, which no other
// field shows until a zero-length direction reads it. --sync-test N (1 to
// 16) checks the game against itself after every frame: back to the state
// N frames before, the same frames played again silently, the same state;
// the trace is the same, and a difference stops the run with exit code 1,
// naming the frames and the part of the state.
//
// --host and --join play one game over the network: each machine's script
// presses its own ships' keys (a client flies the next free ship in the order
// of joining; the host every other), the host's ships, helpkeys, random, seed
// and frames lines are the game's, and every machine prints the trace of the
// whole game: the frames every machine's controls are in, each printed as
// it becomes so. --watch watches a game and prints the same. --fps paces
// the frames, --net-stats prints the ship a client flies and the session's
// figures on stderr; for tests, --claim-protocol makes a client claim
// another protocol version and --play-off-at FRAME makes a machine compute
// another game from that frame on. A game that goes out of step is written,
// on each machine, as the scenario of that machine's game, and the tool says
// where.
//
// A recording (a file that begins as one) plays as a scenario does: its
// masks pressed into each frame's snapshot through its bindings, its Escape
// ending the game in its frame. --verify RECORDING plays it silently and
// checks every hash it holds (exit 1 naming the first frame that differs);
// RECORDING --to-scenario OUT writes the scenario of the same game; and
// --record OUT writes the recording of the game played, pilots' presses and
// all. A recording of another version of the game or of other rules is
// refused, as is one that cannot be read (exit 2).
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/meet_wire.h"
#include "net/session.h"
#ifdef SKIRMORA_ICE
#include "ice/invite.h"
#endif
#include "pilot/pilot.h"
#include "record/recording.h"
#include "recordings.h"
#include "scenario/scenario.h"
#include "setup/desync_dump.h"
#include "setup/fingerprint.h"
#include "setup/headless_game.h"
#include "setup/net_frames.h"
#include "sim/frame.h"
#include "sim/sync_check.h"
#include "state/controls.h"
#include "state/game.h"
#include "state/random.h"

namespace skirmora::replay {
namespace {

constexpr int kBadScenario = 2;

// --- JSON text -------------------------------------------------------------

void Int(std::string& out, int64_t v) {
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The shortest text that reads back as the same 64-bit value.
void Real(std::string& out, double v) {
  char buf[32];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void Bool(std::string& out, bool v) { out += v ? "true" : "false"; }

void Str(std::string& out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

void Key(std::string& out, std::string_view name) {
  Str(out, name);
  out += ": ";
}

// --- What a recorded copy or play was ----------------------------------------

enum class Picture { Ship, Laser, Rocket, Explosion, Spark, Bar, BarFrame, Background };

struct PictureName {
  Picture Kind;
  int32_t Ship = 0;
  int32_t Angle = 0;
};

struct SoundName {
  const char* Ring;
  int32_t Index;
};

struct Copy {
  int32_t X;
  int32_t Y;
  const Surface* Source;
  Rect SourceRect;
};

// Every copy onto the back buffer, reported before it is checked, so a copy
// that draws nothing for not fitting is listed too.
class CopyLog final : public BlitObserver {
 public:
  void OnBltFast(int32_t x, int32_t y, const Surface& source, const Rect& rect) override {
    Copies.push_back({x, y, &source, rect});
  }
  void OnBlt(const Rect& dest, const Surface& source, const Rect& rect) override {
    Copies.push_back({dest.Left, dest.Top, &source, rect});
  }
  std::vector<Copy> Copies;
};

// Which ship's corner a health-bar frame was drawn at.
int32_t BarShip(int32_t x, int32_t y) {
  const int32_t column = x == 604 ? 1 : 0;
  const int32_t row = y == 748 ? 1 : 0;
  return 1 + column + 2 * row;
}

// The rings' names in the trace, by Ring.
constexpr std::array<const char*, kRings> kRingNames = {"LaserSounds", "RocketSounds", "LaserExpSounds",
                                                        "RocketExpSounds", "ShipExpSounds"};

class Tracer {
 public:
  Tracer(Game& game, HeadlessPlatform& platform, bool draws, bool angle)
      : game_(game), platform_(platform), draws_(draws), angle_(angle) {
    for (int32_t r = 0; r < kRings; ++r) {
      const SoundRing& ring = game.RingOf(static_cast<Ring>(r));
      for (int32_t b = 1; b <= ring.Size; ++b) {
        if (ring.Buffers[b]) sounds_[ring.Buffers[b].get()] = SoundName{kRingNames[static_cast<size_t>(r)], b};
      }
    }
    if (!draws_) return;
    for (int32_t i = 1; i <= game.ShipCount; ++i) {
      for (int32_t a = 0; a < 360; ++a) {
        Name(game.ShipSurf[i][static_cast<size_t>(a)].get(), {Picture::Ship, i, a});
        Name(game.LaserSurf[i][static_cast<size_t>(a)].get(), {Picture::Laser, i, a});
        Name(game.RocketSurf[i][static_cast<size_t>(a)].get(), {Picture::Rocket, i, a});
      }
      Name(game.ShipLive[i].get(), {Picture::Bar, i});
    }
    Name(game.ShipLiveAll.get(), {Picture::BarFrame});
    Name(game.ExpSurf.get(), {Picture::Explosion});
    Name(game.SparkSurf.get(), {Picture::Spark});
    Name(game.BackgroundSurf.get(), {Picture::Background});
    log_.Copies.reserve(4096);
    game.BackBuffer->SetBlitObserver(&log_);
  }
  ~Tracer() {
    if (draws_) game_.BackBuffer->SetBlitObserver(nullptr);
  }

  // Forget what the previous frame played and drew.
  void StartFrame() {
    platform_.Plays.clear();
    log_.Copies.clear();
  }

  void Closed(int64_t frame) {
    line_.clear();
    line_ += "{";
    Key(line_, "frame");
    Int(line_, frame);
    line_ += ", ";
    Key(line_, "closed");
    Bool(line_, true);
    line_ += "}\n";
    std::fwrite(line_.data(), 1, line_.size(), stdout);
  }

  void Frame(int64_t frame) { Frame(frame, game_.World, nullptr); }

  // A frame of `world`, its sounds taken from `out` when given (a frame
  // played apart from the platform, as network play's confirmed frames),
  // else from what the platform played.
  void Frame(int64_t frame, const WorldState& world, const FrameOutput* out) {
    std::string& o = line_;
    o.clear();
    o += "{";
    Key(o, "frame");
    Int(o, frame);
    o += ", ";
    Key(o, "ships");
    o += "[";
    for (int32_t i = 1; i <= game_.ShipCount; ++i) {
      const Ship& s = world.Ships[i];
      if (i > 1) o += ", ";
      o += "{";
      Key(o, "X"), Real(o, s.X), o += ", ";
      Key(o, "Y"), Real(o, s.Y), o += ", ";
      Key(o, "VX"), Real(o, s.VX), o += ", ";
      Key(o, "VY"), Real(o, s.VY), o += ", ";
      Key(o, "Health"), Real(o, s.Health), o += ", ";
      Key(o, "Heading"), Int(o, s.Heading), o += ", ";
      Key(o, "Alive"), Bool(o, s.Alive), o += ", ";
      Key(o, "Exploding"), Bool(o, s.Exploding), o += ", ";
      Key(o, "ExplosionFrame"), Real(o, s.ExplosionFrame), o += ", ";
      Key(o, "ExplosionX"), Int(o, s.ExplosionX), o += ", ";
      Key(o, "ExplosionY"), Int(o, s.ExplosionY), o += ", ";
      Key(o, "LaserCooldown"), Int(o, s.LaserCooldown), o += ", ";
      Key(o, "RocketCooldown"), Int(o, s.RocketCooldown), o += ", ";
      Key(o, "BulletIndex"), Int(o, s.BulletIndex);
      o += "}";
    }
    o += "], ";

    Key(o, "bullets");
    o += "[";
    bool first = true;
    for (int32_t i = 1; i <= game_.ShipCount; ++i) {
      for (int32_t k = 1; k <= kBulletSlots; ++k) {
        const Bullet& b = world.Ships[i].Bullets[k];
        if (!b.Alive) continue;
        o += first ? "[" : ", [";
        first = false;
        Int(o, i), o += ", ", Int(o, k), o += ", ", Real(o, b.X), o += ", ", Real(o, b.Y), o += ", ";
        Int(o, b.Heading), o += ", ", Int(o, b.Kind), o += "]";
      }
    }
    o += "], ";

    Key(o, "sparks");
    o += "[";
    first = true;
    for (int32_t n = 1; n <= kSparkSlots; ++n) {
      const Spark& s = world.Sparks[n];
      if (!s.Alive) continue;
      o += first ? "[" : ", [";
      first = false;
      Int(o, n), o += ", ", Int(o, s.X), o += ", ", Int(o, s.Y), o += ", ", Int(o, s.Age), o += ", ";
      Int(o, s.Speed), o += ", ", Real(o, s.Heading), o += "]";
    }
    o += "], ";

    Key(o, "sounds");
    o += "[";
    first = true;
    const auto sound = [&](const char* ring, int64_t index) {
      o += first ? "[" : ", [";
      first = false;
      Str(o, ring), o += ", ", Int(o, index);
      o += "]";
    };
    if (out != nullptr) {
      for (const OutputItem& item : out->Items()) {
        if (item.What == Effect::Sound) sound(kRingNames[item.Ship], item.Detail);
      }
    } else {
      for (const DirectSoundBuffer* played : platform_.Plays) {
        const auto it = sounds_.find(played);
        it == sounds_.end() ? sound("unknown", 0) : sound(it->second.Ring, it->second.Index);
      }
    }
    o += "]";

    if (game_.ShowFPS) {
      o += ", ";
      Key(o, "fps");
      Str(o, game_.FPSText);
    }

    if (angle_) {
      o += ", ";
      Key(o, "angle");
      Real(o, world.LastAngle);
    }

    if (draws_) {
      o += ", ";
      Key(o, "draws");
      o += "[";
      first = true;
      for (const Copy& c : log_.Copies) {
        o += first ? "[" : ", [";
        first = false;
        Int(o, c.X), o += ", ", Int(o, c.Y), o += ", ";
        Str(o, What(c));
        o += "]";
      }
      o += "]";
    }
    o += "}\n";
    std::fwrite(o.data(), 1, o.size(), stdout);
  }

 private:
  void Name(const Surface* s, PictureName name) {
    if (s != nullptr) pictures_.emplace(s, name);
  }

  std::string What(const Copy& c) const {
    const auto it = pictures_.find(c.Source);
    if (it == pictures_.end()) return "unknown";
    const PictureName& p = it->second;
    const auto withShipAndAngle = [&](const char* kind) {
      return std::string(kind) + " " + std::to_string(p.Ship) + " " + std::to_string(p.Angle);
    };
    switch (p.Kind) {
      case Picture::Ship: return withShipAndAngle("ship");
      case Picture::Laser: return withShipAndAngle("laser");
      case Picture::Rocket: return withShipAndAngle("rocket");
      case Picture::Explosion: return "exp " + std::to_string(c.SourceRect.Left / 120);
      case Picture::Spark: return "spark";
      case Picture::Bar: return "bar " + std::to_string(p.Ship) + " " + std::to_string(c.SourceRect.Right);
      case Picture::BarFrame: return "barframe " + std::to_string(BarShip(c.X, c.Y));
      case Picture::Background: return "background";
    }
    return "unknown";
  }

  Game& game_;
  HeadlessPlatform& platform_;
  bool draws_;
  bool angle_;
  CopyLog log_;
  std::unordered_map<const Surface*, PictureName> pictures_;
  std::unordered_map<const DirectSoundBuffer*, SoundName> sounds_;
  std::string line_;
};

void SetKeys(KeyStateArray& keys, const std::vector<int32_t>& codes) {
  keys.fill(0);
  for (const int32_t c : codes) keys[static_cast<size_t>(c)] = 128;
}

// The script's keys frame by frame, for frames that only grow.
class KeyCursor {
 public:
  explicit KeyCursor(const std::vector<KeysFrom>& keys) : keys_(keys) {}
  void At(int64_t frame, KeyStateArray& state) {
    while (next_ < keys_.size() && keys_[next_].From <= frame) SetKeys(state_, keys_[next_++].Codes);
    state = state_;
  }

 private:
  const std::vector<KeysFrom>& keys_;
  size_t next_ = 0;
  KeyStateArray state_{};
};

// A network game: where to meet, and what only tests and measurements ask.
struct NetOptions {
  enum class Role { None, Host, Join, Watch } Mode = Role::None;
  uint16_t Port = 0;
  net::Endpoint Host;
  uint32_t Version = net::kProtocolVersion;
  double Fps = 0;      // frames a second to pace at; 0 runs flat out
  uint32_t OffAt = 0;  // a frame this machine plays wrong, every time, to test finding it
  bool Stats = false;  // the session's figures on stderr at the end
  // Through the meeting server: the host registers for a code, a joiner gives one.
  bool HostCode = false;
  std::string Code;
  net::Endpoint Meet;
#ifdef SKIRMORA_ICE
  ice::Servers Servers;
#endif
};

constexpr int kCannotPlay = 2;
constexpr int kGameBroke = 1;
// How long a host waits for its clients, and a client for the start.
constexpr auto kLobbyTime = std::chrono::seconds(60);

int CannotPlay(const std::string& why) {
  std::fprintf(stderr, "skirmora-replay: %s\n", why.c_str());
  return kCannotPlay;
}

// A pilot level as the start of a network game carries it.
uint8_t Pilot(PilotLevel level) {
  for (size_t i = 0; i < kPilotLevels.size(); ++i) {
    if (kPilotLevels[i] == level) return static_cast<uint8_t>(i + 1);
  }
  return 0;
}

#ifdef SKIRMORA_ICE
// The invitation a host keeps open while it waits for its clients, and the
// paths it made for them, which carry the game.
std::unique_ptr<ice::HostInvite> hostInvite;
std::unique_ptr<ice::JoinInvite> joinInvite;

void SayPaths() {
  if (!hostInvite) return;
  for (const ice::PathKind kind : hostInvite->TakeNewPaths()) {
    std::fprintf(stderr, "path %s\n", ice::PathName(kind));
    std::fflush(stderr);
  }
}

// A joiner by code: asks the meeting server, then opens the path; the
// address the game then connects to is the path's bridge.
bool FindHost(const NetOptions& options, net::Endpoint& host, int& rc) {
  std::string error;
  joinInvite = ice::JoinInvite::Start(options.Code, options.Meet, options.Servers, error);
  if (!joinInvite) {
    rc = CannotPlay(error);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (joinInvite->Now() != ice::JoinInvite::State::Connected) {
    if (joinInvite->Now() == ice::JoinInvite::State::Failed) {
      rc = CannotPlay(joinInvite->Problem());
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      rc = CannotPlay("no path to the host within 60 seconds");
      return false;
    }
    joinInvite->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::fprintf(stderr, "path %s\n", ice::PathName(joinInvite->Kind()));
  std::fflush(stderr);
  host = joinInvite->Bridge();
  return true;
}
#endif

// Meets the other machines and agrees the start; null when it cannot.
std::unique_ptr<net::Session> Meet(const Scenario& scenario, const NetOptions& options, Game& game, int& rc) {
  std::string error;
  const uint64_t fingerprint = RulesFingerprint();
  net::Endpoint host = options.Host;
  if (!options.Code.empty()) {
#ifdef SKIRMORA_ICE
    if (!FindHost(options, host, rc)) return nullptr;
#else
    rc = CannotPlay("this build has no invitations (it was made without libnice)");
    return nullptr;
#endif
  }
  std::unique_ptr<net::Session> session =
      options.Mode == NetOptions::Role::Host
          ? net::Session::Host(options.Port, fingerprint, scenario.Ships, error)
          : net::Session::Join(host, fingerprint, error, options.Mode == NetOptions::Role::Watch, options.Version);
  if (!session) {
    rc = CannotPlay(error);
    return nullptr;
  }
  if (options.HostCode) {
#ifdef SKIRMORA_ICE
    hostInvite = ice::HostInvite::Open(options.Meet, options.Servers, session->Port(), error);
    if (!hostInvite) {
      rc = CannotPlay(error);
      return nullptr;
    }
#else
    rc = CannotPlay("this build has no invitations (it was made without libnice)");
    return nullptr;
#endif
  }
  const auto deadline = std::chrono::steady_clock::now() + kLobbyTime;
  using Phase = net::Session::Phase;
  bool announced = false;
  bool invited = false;
  while (session->State() != Phase::Failed && session->State() != Phase::Playing && !session->Full()) {
#ifdef SKIRMORA_ICE
    if (hostInvite) {
      hostInvite->Poll();
      SayPaths();
      if (!invited && !hostInvite->Code().empty()) {
        invited = true;
        std::fprintf(stderr, "invite %s\n", hostInvite->Code().c_str());
        std::fflush(stderr);
      }
      if (!hostInvite->Problem().empty()) {
        rc = CannotPlay(hostInvite->Problem());
        return nullptr;
      }
    }
#endif
    if (std::chrono::steady_clock::now() > deadline) {
      rc = CannotPlay(options.Mode == NetOptions::Role::Host ? "not every ship had a client within 60 seconds"
                                                             : "the host did not start the game within 60 seconds");
      return nullptr;
    }
    session->Poll(20);
    if (options.Stats && !announced && session->Welcomed() && options.Mode != NetOptions::Role::Host) {
      announced = true;
      if (session->Watching()) {
        std::fprintf(stderr, "{\"watching\": true}\n");
      } else {
        std::fprintf(stderr, "{\"ship\": %d}\n", session->Ship());
      }
      std::fflush(stderr);
    }
  }
  if (session->State() == Phase::Failed) {
    rc = CannotPlay(session->Problem());
    return nullptr;
  }
  if (options.Mode == NetOptions::Role::Host) {
    net::StartGame start;
    start.ShipCount = static_cast<uint8_t>(scenario.Ships);
    start.HelpKeys = scenario.HelpKeys;
    start.Frames = static_cast<uint32_t>(scenario.Frames);
    // The scenario's seed, or the one the headless start-up gives (its clock
    // reads 0), so that a game without random lines is the hot-seat game too.
    start.SeedBits = scenario.SeedBits.value_or(std::bit_cast<uint32_t>(0.0f));
    if (scenario.Random.size() > net::kMaxRandomValues) {
      rc = CannotPlay("a network game takes at most " + std::to_string(net::kMaxRandomValues) + " random values");
      return nullptr;
    }
    start.RandomCount = static_cast<uint8_t>(scenario.Random.size());
    std::copy(scenario.Random.begin(), scenario.Random.end(), start.Random.begin());
    for (const PilotSeat& seat : scenario.Pilots) {
      if (seat.Ship <= scenario.Ships) start.Pilots[static_cast<size_t>(seat.Ship - 1)] = Pilot(seat.Level);
    }
    net::PutBindings(game, start);
    session->Begin(start);
#ifdef SKIRMORA_ICE
    if (hostInvite) {
      hostInvite->Poll();
      SayPaths();
      hostInvite->CloseCode();
    }
#endif
  }
  (void)invited;
  return session;
}

// The median and the 99th percentile of `values`, which it sorts.
std::pair<double, double> MedianAndP99(std::vector<double> values) {
  if (values.empty()) return {0, 0};
  std::sort(values.begin(), values.end());
  const auto at = [&values](double q) {
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
  };
  return {at(0.5), at(0.99)};
}

void PrintNetStats(const net::Session& session, double seconds) {
  const net::NetStats s = session.Stats();
  std::vector<double> micros(session.RollbackMicros().begin(), session.RollbackMicros().end());
  const auto [rollbackMedian, rollbackP99] = MedianAndP99(micros);
  std::vector<double> lags(session.ArrivalLags().begin(), session.ArrivalLags().end());
  const auto [lagMedian, lagP99] = MedianAndP99(lags);
  std::string delays = "[";
  for (const auto& [frame, delay] : session.DelayChanges()) {
    delays += (delays.size() > 1 ? ", [" : "[") + std::to_string(frame) + ", " + std::to_string(delay) + "]";
  }
  delays += "]";
  std::fprintf(stderr,
               "{\"frames\": %lld, \"seconds\": %.3f, \"input_delay\": %d, \"first_input_delay\": %d, "
               "\"input_delays\": %s, \"stalls\": %lld, \"stalled_seconds\": %.4f, \"longest_stall\": %.4f, "
               "\"rollbacks\": %lld, \"deepest_rollback\": %lld, \"frames_played_again\": %lld, "
               "\"rollback_us_median\": %.1f, \"rollback_us_p99\": %.1f, \"arrival_lag_median\": %.1f, "
               "\"arrival_lag_p99\": %.1f, \"direct_paths\": %d, \"bytes_sent\": %llu, \"bytes_received\": %llu, "
               "\"dropped\": %llu}\n",
               static_cast<long long>(s.Frames), seconds, session.InputDelay(), session.Start().InputDelay,
               delays.c_str(), static_cast<long long>(s.Stalls), s.StalledSeconds, s.LongestStall,
               static_cast<long long>(s.Rollbacks), static_cast<long long>(s.DeepestRollback),
               static_cast<long long>(s.FramesPlayedAgain), rollbackMedian, rollbackP99, lagMedian, lagP99,
               s.DirectPaths, static_cast<unsigned long long>(s.BytesSent),
               static_cast<unsigned long long>(s.BytesReceived), static_cast<unsigned long long>(s.Dropped()));
}

// A machine that computes another game from frame `at` on: after playing
// that frame, every time, its ship 1 stands a pixel to the right.
class PlaysOff final : public net::FramePlayer {
 public:
  PlaysOff(net::FramePlayer& player, Game& game, uint32_t at) : player_(player), game_(game), at_(at) {}
  void Play(const net::Masks& masks, bool shown) override {
    player_.Play(masks, shown);
    if (game_.World.Frame == at_) game_.World.Ships[1].X += 1;
  }
  void Keep(uint32_t frame) override { player_.Keep(frame); }
  void Back(uint32_t frame) override { player_.Back(frame); }
  net::Digest Final(uint32_t frame) override { return player_.Final(frame); }

 private:
  net::FramePlayer& player_;
  Game& game_;
  uint32_t at_;
};

// A network game: the script presses this machine's own ships' keys, each
// in the frame it names, and the trace is that of the confirmed frames,
// each printed as it becomes final.
int PlayNetwork(const Scenario& scenario, net::Session& session, NetFrames& frames, Game& game, Tracer& tracer,
                const NetOptions& options) {
  FrameOutput played;
  WorldState after;
  frames.OnFinal([&](uint32_t frame, const WorldState& before, const KeyStateArray& keys) {
    after = before;
    StepFrame(after, RulesOf(game), keys, &played);
    tracer.Frame(frame, after, &played);
  });
  KeyCursor cursor(scenario.Keys);
  session.SetScript([&cursor](uint32_t frame, KeyStateArray& keys) { cursor.At(frame, keys); });
  game.Driver = &session;

  SpawnAllShips(game);
  tracer.Frame(0);
  const auto started = std::chrono::steady_clock::now();
  double late = 0;  // seconds the session asked to be slower, all told
  for (int64_t shown = 0;; ++shown) {
    if (options.Fps > 0) {
      std::this_thread::sleep_until(started +
                                    std::chrono::duration<double>(static_cast<double>(shown) / options.Fps + late));
    }
    tracer.StartFrame();
    if (!RunFrame(game)) break;
    late += session.Slowdown();
  }
  game.Driver = nullptr;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  int rc = 0;
  std::fflush(stdout);
  if (session.State() == net::Session::Phase::Failed) {
    std::fprintf(stderr, "skirmora-replay: %s\n", session.Problem().c_str());
    rc = kGameBroke;
    if (session.OutOfStepFrame() != 0) {
      // The tool seats its pilots with seed 0, on every machine.
      std::string error;
      const std::string path = WriteOutOfStep(
          session, [](int32_t) { return uint64_t{0}; }, error);
      if (path.empty()) {
        std::fprintf(stderr, "skirmora-replay: this machine's game could not be written: %s\n", error.c_str());
      } else {
        std::fprintf(stderr, "skirmora-replay: this machine's game up to frame %u is in %s\n", session.OutOfStepFrame(),
                     path.c_str());
      }
    }
  } else if (session.HowItEnded() == net::Session::Ending::Escape && !session.Watching()) {
    tracer.Closed(session.EndFrame());
  }
  std::fflush(stdout);
  session.Close();
  if (options.Stats) PrintNetStats(session, seconds);
  return rc;
}

// What a run of the tool shows, checks and keeps besides the trace.
struct RunOptions {
  bool Draws = false;
  bool Angle = false;
  int32_t SyncFrames = 0;
  const char* RecordTo = nullptr;  // the file the game's recording goes to
};

bool Written(std::ofstream& file, std::string_view bytes) {
  errno = 0;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (file) file.close();
  if (file) return true;
  if (errno == 0) errno = EIO;
  return false;
}

bool WriteFile(const char* path, std::string_view bytes) {
  errno = 0;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) return Written(file, bytes);
  if (errno == 0) errno = EIO;
  return false;
}

// `recorded`, when given, presses a recording's masks into every frame.
int Run(const Scenario& scenario, const RunOptions& runOptions, const NetOptions& options,
        const record::Recording* recorded = nullptr) {
  const bool draws = runOptions.Draws;
  const bool angle = runOptions.Angle;
  const int32_t syncFrames = runOptions.SyncFrames;
  // Opened before anything is played, so that a file that cannot be written
  // costs no game.
  std::ofstream recordFile;
  if (runOptions.RecordTo != nullptr) {
    errno = 0;
    recordFile.open(runOptions.RecordTo, std::ios::binary | std::ios::trunc);
    if (!recordFile) {
      return CannotPlay("cannot write recording " + std::string(runOptions.RecordTo) + ": " +
                        std::strerror(errno == 0 ? EIO : errno));
    }
  }
  HeadlessGame run;  // blank pictures, recorded sound, clock n/75
  HeadlessPlatform& platform = run.Sys;
  Game& game = run.State;
  ApplyBindings(game, scenario);
  HotSeatSettings settings{.ShipCount = scenario.Ships, .ShowFPS = scenario.ShowFPS, .HelpKeys = scenario.HelpKeys};
  std::unique_ptr<net::Session> session;
  // Pilots press after the keyboard and the network: a pilot's ship is its
  // own. Over the network every machine seats the host's pilots, and they
  // press on every frame played, again or not.
  PilotCrew pilots;
  std::unique_ptr<NetFrames> frames;
  std::unique_ptr<PlaysOff> off;
  if (options.Mode != NetOptions::Role::None) {
    int rc = 0;
    session = Meet(scenario, options, game, rc);
    if (!session) return rc;
    const net::StartGame& start = session->Start();
    settings.ShipCount = start.ShipCount;
    settings.HelpKeys = start.HelpKeys;
    for (int32_t ship = 1; ship <= net::kNetShips; ++ship) {
      const uint8_t level = start.Pilots[static_cast<size_t>(ship - 1)];
      if (level != 0) pilots.Seat(ship, kPilotLevels[level - 1u]);
    }
    frames = std::make_unique<NetFrames>(game, pilots.Seated());
    if (options.OffAt != 0) off = std::make_unique<PlaysOff>(*frames, game, options.OffAt);
    // This machine's own bindings read its script; the host's play the game.
    session->Attach(game, off ? static_cast<net::FramePlayer&>(*off) : *frames);
    net::TakeBindings(start, game);
  }
  run.Launch(settings);
  if (session) {
    net::TakeRandom(session->Start(), game);
  } else {
    ApplyRandom(game, scenario);
  }
  std::unique_ptr<RecordedControls> pressing;
  if (recorded != nullptr) {
    pressing = std::make_unique<RecordedControls>(*recorded);
    game.ControlSources.push_back(pressing.get());
  }
  std::unique_ptr<Recorder> recorder;
  if (runOptions.RecordTo != nullptr) recorder = std::make_unique<Recorder>(game, scenario, SKIRMORA_VERSION);

  if (!session) {
    for (const PilotSeat& seat : scenario.Pilots) pilots.Seat(seat.Ship, seat.Level, seat.Seed);
    pilots.Board(game);
  }

  Tracer tracer(game, platform, draws, angle);
  if (session) return PlayNetwork(scenario, *session, *frames, game, tracer, options);

  KeyCursor cursor(scenario.Keys);
  int64_t frame = 0;
  platform.KeyboardScript = [&](KeyStateArray& state) { cursor.At(frame, state); };
  tracer.StartFrame();
  SpawnAllShips(game);
  tracer.Frame(0);

  std::unique_ptr<SyncCheck> sync = syncFrames > 0 ? std::make_unique<SyncCheck>(syncFrames) : nullptr;
  int rc = 0;
  record::Ending ending = record::Ending::LastFrame;
  for (frame = 1; frame <= scenario.Frames; ++frame) {
    tracer.StartFrame();
    if (sync) sync->Starting(game.World);
    const bool played = RunFrame(game);
    // The frame Escape is seen in is kept too: it is how the game ended.
    if (recorder) recorder->Frame(game);
    if (!played) {
      tracer.Closed(frame);
      ending = record::Ending::Escape;
      break;
    }
    if (sync) {
      if (const auto d = sync->Check(game.World, RulesOf(game), game.KeyState)) {
        std::fflush(stdout);
        std::fprintf(stderr, "skirmora-replay: frame %lld: frames %lld to %lld played again gave other %s\n",
                     static_cast<long long>(d->To), static_cast<long long>(d->From), static_cast<long long>(d->To),
                     d->Part);
        rc = kGameBroke;
        break;
      }
    }
    tracer.Frame(frame);
  }
  if (recorder) {
    std::fflush(stdout);
    if (rc != 0) {
      // A game that broke is no game to keep.
      recordFile.close();
      std::remove(runOptions.RecordTo);
      return rc;
    }
    const std::vector<uint8_t> bytes = recorder->Finish(game, ending);
    if (!Written(recordFile, {reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
      return CannotPlay("cannot write recording " + std::string(runOptions.RecordTo) + ": " + std::strerror(errno));
    }
  }
  return rc;
}

bool ReadFile(const char* path, std::string& text) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  try {
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file.bad()) return true;
  } catch (const std::exception&) {
    // a folder opens but cannot be read
  }
  if (errno == 0) errno = EIO;
  return false;
}

int Usage() {
  std::fputs(
      "usage: skirmora-replay SCENARIO|RECORDING [--draws] [--angle] [--sync-test N] [--record OUT] "
      "[--host PORT | --join ADDRESS:PORT | --watch ADDRESS:PORT] [--fps N] [--net-stats]; "
      "skirmora-replay --verify RECORDING; skirmora-replay RECORDING --to-scenario OUT\n",
      stderr);
  return kBadScenario;
}

// What the tool does with a recording: plays it as a scenario, checks it or
// writes it as one.
struct RecordingOptions {
  bool Verify = false;
  const char* ToScenario = nullptr;
};

int PlayRecording(const char* path, std::string_view bytes, const RunOptions& run, const RecordingOptions& options) {
  const auto refuse = [path](const std::string& why) { return CannotPlay(std::string(path) + ": " + why); };
  record::Recording recording;
  std::string error;
  if (!record::Read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, recording, error)) {
    return refuse(error);
  }
  if (const std::string why = Unplayable(recording.Head); !why.empty()) return refuse(why);

  if (options.Verify) {
    if (const auto frame = FirstDifference(recording)) {
      std::fprintf(stderr, "skirmora-replay: %s: frame %lld: the game differs from the recording\n", path,
                   static_cast<long long>(*frame));
      return kGameBroke;
    }
    std::printf("%s: plays the same game\n", path);
    return 0;
  }
  if (options.ToScenario != nullptr) {
    Scenario scenario;
    if (!ToScenario(recording, scenario, error)) return refuse(error);
    if (!WriteFile(options.ToScenario, FormatScenario(scenario))) {
      return CannotPlay("cannot write scenario " + std::string(options.ToScenario) + ": " + std::strerror(errno));
    }
    return 0;
  }
  return Run(SettingsOf(recording), run, NetOptions{}, &recording);
}

}  // namespace
}  // namespace skirmora::replay

int main(int argc, char** argv) {
  using namespace skirmora::replay;
  const char* path = nullptr;
  RunOptions run;
  bool& draws = run.Draws;
  bool& angle = run.Angle;
  int32_t& syncFrames = run.SyncFrames;
  RecordingOptions recording;
  NetOptions net;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    const bool hasValue = a + 1 < argc;
    if (arg == "--draws") {
      draws = true;
    } else if (arg == "--angle") {
      angle = true;
    } else if (arg == "--verify") {
      recording.Verify = true;
    } else if (arg == "--to-scenario" && hasValue) {
      recording.ToScenario = argv[++a];
    } else if (arg == "--record" && hasValue) {
      run.RecordTo = argv[++a];
    } else if (arg == "--sync-test" && hasValue && syncFrames == 0) {
      const std::string_view n = argv[++a];
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), syncFrames);
      if (ec != std::errc{} || end != n.data() + n.size() || syncFrames < 1 ||
          syncFrames > skirmora::SyncCheck::kMostFrames) {
        return CannotPlay("--sync-test plays back 1 to 16 frames, not " + std::string(n));
      }
    } else if (arg == "--host" && hasValue && (net.Mode == NetOptions::Role::None || net.HostCode)) {
      net.Mode = NetOptions::Role::Host;
      if (!skirmora::net::ParsePort(argv[++a], net.Port)) {
        return CannotPlay("the port must be a whole number from 1 to 65535, not " + std::string(argv[a]));
      }
    } else if ((arg == "--join" || arg == "--watch") && hasValue && net.Mode == NetOptions::Role::None) {
      net.Mode = arg == "--join" ? NetOptions::Role::Join : NetOptions::Role::Watch;
      std::string error;
      const std::string where = argv[++a];
      // An address, or an invite code for the meeting server.
      if (const auto code = skirmora::net::meet::NormalizeCode(where)) {
        net.Code = *code;
      } else if (!skirmora::net::ParseEndpoint(where, net.Host, error)) {
        return CannotPlay(error);
      }
    } else if (arg == "--host-code" && (net.Mode == NetOptions::Role::None || net.Mode == NetOptions::Role::Host)) {
      net.Mode = NetOptions::Role::Host;
      net.HostCode = true;
    } else if ((arg == "--meet" || arg == "--stun" || arg == "--turn") && hasValue) {
      std::string error;
      skirmora::net::Endpoint at;
      if (!skirmora::net::ParseEndpoint(argv[++a], at, error)) return CannotPlay(arg + ": " + error);
      if (arg == "--meet") net.Meet = at;
#ifdef SKIRMORA_ICE
      if (arg == "--stun") net.Servers.Stun = at;
      if (arg == "--turn") net.Servers.Turn = at;
    } else if (arg == "--turn-user" && hasValue) {
      net.Servers.TurnUser = argv[++a];
    } else if (arg == "--turn-password" && hasValue) {
      net.Servers.TurnPassword = argv[++a];
#endif
    } else if (arg == "--net-stats") {
      net.Stats = true;
    } else if (arg == "--fps" && hasValue) {
      net.Fps = std::atof(argv[++a]);
    } else if (arg == "--play-off-at" && hasValue) {
      net.OffAt = static_cast<uint32_t>(std::atoi(argv[++a]));
    } else if (arg == "--claim-protocol" && hasValue) {
      net.Version = static_cast<uint32_t>(std::atoi(argv[++a]));
    } else if (path == nullptr && !arg.starts_with("--")) {
      path = argv[a];
    } else {
      return Usage();
    }
  }
  if (path == nullptr) return Usage();
  if ((net.HostCode || !net.Code.empty()) && net.Meet.Port == 0) {
    return CannotPlay("an invite code needs the meeting server: --meet ADDRESS:PORT");
  }

  const bool checksOrConverts = recording.Verify || recording.ToScenario != nullptr;
  if (checksOrConverts && (recording.Verify == (recording.ToScenario != nullptr) || draws || angle || syncFrames != 0 ||
                           run.RecordTo != nullptr || net.Mode != NetOptions::Role::None)) {
    return Usage();
  }
  const bool networked = net.Mode != NetOptions::Role::None;
  if (networked && run.RecordTo != nullptr) {
    return CannotPlay("--record keeps a game played here, not over the network");
  }

  std::string text;
  if (!ReadFile(path, text)) {
    std::fprintf(stderr, "skirmora-replay: cannot read %s %s: %s\n", checksOrConverts ? "recording" : "scenario", path,
                 std::strerror(errno));
    return kBadScenario;
  }
  const bool isRecording =
      skirmora::record::LooksLikeRecording({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  if (isRecording && networked) return CannotPlay(std::string(path) + ": a recording plays here, not over the network");
  if (!isRecording && checksOrConverts) {
    return CannotPlay(std::string(path) + ": not a recording (" + (recording.Verify ? "--verify" : "--to-scenario") +
                      " takes one, not a scenario)");
  }

  Scenario scenario;
  ScenarioError error;
  if (!isRecording && !ParseScenario(text, scenario, error)) {
    std::fprintf(stderr, "skirmora-replay: %s line %lld: %s\n", path, static_cast<long long>(error.Line),
                 error.Problem.c_str());
    return kBadScenario;
  }
  if (const std::string why = Unrecordable(scenario); !isRecording && run.RecordTo != nullptr && !why.empty()) {
    return CannotPlay(std::string(path) + ": cannot be recorded: " + why);
  }
  try {
    const int rc = isRecording ? PlayRecording(path, text, run, recording) : Run(scenario, run, net);
    std::fflush(stdout);
#ifdef SKIRMORA_ICE
    // Before the paths' loop goes with the other statics.
    hostInvite.reset();
    joinInvite.reset();
#endif
    return rc;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "skirmora-replay: %s\n", e.what());
    return 1;
  }
}
