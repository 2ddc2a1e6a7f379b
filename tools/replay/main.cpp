// skirmora-replay SCENARIO [--draws] [--angle]: runs the game's own frame code
// on the headless platform as the scenario scripts it and prints one JSON
// object per frame, so that a run can be compared bit for bit with another
// build. --draws adds every copy onto the back buffer; --angle adds the last
// angle GetAngle keeps, which no other field shows until a zero-length
// direction reads it.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scenario.h"
#include "setup/headless_game.h"
#include "sim/frame.h"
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

class Tracer {
 public:
  Tracer(Game& game, HeadlessPlatform& platform, bool draws, bool angle)
      : game_(game), platform_(platform), draws_(draws), angle_(angle) {
    const std::pair<const char*, SoundRing*> rings[] = {
        {"LaserSounds", &game.LaserSounds},       {"RocketSounds", &game.RocketSounds},
        {"LaserExpSounds", &game.LaserExpSounds}, {"RocketExpSounds", &game.RocketExpSounds},
        {"ShipExpSounds", &game.ShipExpSounds},
    };
    for (const auto& [name, ring] : rings) {
      for (int32_t b = 1; b <= ring->Size; ++b) {
        if (ring->Buffers[b]) sounds_[ring->Buffers[b].get()] = SoundName{name, b};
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

  void Frame(int64_t frame) {
    std::string& o = line_;
    o.clear();
    o += "{";
    Key(o, "frame");
    Int(o, frame);
    o += ", ";
    Key(o, "ships");
    o += "[";
    for (int32_t i = 1; i <= game_.ShipCount; ++i) {
      const Ship& s = game_.Ships[i];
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
        const Bullet& b = game_.Ships[i].Bullets[k];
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
      const Spark& s = game_.Sparks[n];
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
    for (const DirectSoundBuffer* played : platform_.Plays) {
      o += first ? "[" : ", [";
      first = false;
      const auto it = sounds_.find(played);
      if (it == sounds_.end()) {
        Str(o, "unknown"), o += ", ", Int(o, 0);
      } else {
        Str(o, it->second.Ring), o += ", ", Int(o, it->second.Index);
      }
      o += "]";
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
      Real(o, game_.LastAngle);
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

int Run(const Scenario& scenario, bool draws, bool angle) {
  HeadlessGame run;  // blank pictures, recorded sound, clock n/75
  HeadlessPlatform& platform = run.Sys;
  Game& game = run.State;
  for (const Binding& b : scenario.Bindings) {
    game.Ships[b.Ship].*kControls[static_cast<size_t>(b.Control)].Field = b.Code;
  }
  run.Launch({.ShipCount = scenario.Ships, .ShowFPS = scenario.ShowFPS, .HelpKeys = scenario.HelpKeys});
  // The start-up seeding took nothing from the scripted values.
  if (!scenario.Random.empty()) game.Random = std::make_unique<ScriptedRandom>(scenario.Random);

  KeyStateArray keys{};
  platform.KeyboardScript = [&keys](KeyStateArray& state) { state = keys; };

  Tracer tracer(game, platform, draws, angle);
  tracer.StartFrame();
  SpawnAllShips(game);
  tracer.Frame(0);

  size_t next = 0;
  for (int64_t frame = 1; frame <= scenario.Frames; ++frame) {
    while (next < scenario.Keys.size() && scenario.Keys[next].From <= frame) SetKeys(keys, scenario.Keys[next++].Codes);
    tracer.StartFrame();
    if (!RunFrame(game)) {
      tracer.Closed(frame);
      return 0;
    }
    tracer.Frame(frame);
  }
  return 0;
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
  std::fputs("usage: skirmora-replay SCENARIO [--draws] [--angle]\n", stderr);
  return kBadScenario;
}

}  // namespace
}  // namespace skirmora::replay

int main(int argc, char** argv) {
  using namespace skirmora::replay;
  const char* path = nullptr;
  bool draws = false;
  bool angle = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--draws") {
      draws = true;
    } else if (arg == "--angle") {
      angle = true;
    } else if (path == nullptr && !arg.starts_with("--")) {
      path = argv[a];
    } else {
      return Usage();
    }
  }
  if (path == nullptr) return Usage();

  std::string text;
  if (!ReadFile(path, text)) {
    std::fprintf(stderr, "skirmora-replay: cannot read scenario %s: %s\n", path, std::strerror(errno));
    return kBadScenario;
  }

  Scenario scenario;
  ScenarioError error;
  if (!ParseScenario(text, scenario, error)) {
    std::fprintf(stderr, "skirmora-replay: %s line %lld: %s\n", path, static_cast<long long>(error.Line),
                 error.Problem.c_str());
    return kBadScenario;
  }
  try {
    const int rc = Run(scenario, draws, angle);
    std::fflush(stdout);
    return rc;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "skirmora-replay: %s\n", e.what());
    return 1;
  }
}
