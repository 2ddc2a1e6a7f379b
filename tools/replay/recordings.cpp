/*
 * Turns recordings into games and games into recordings. SettingsOf makes a scenario of a
 * recording's header, and Prepared launches a headless game from it, which ToScenario uses to turn
 * masks into key codes and FirstDifference steps to compare world hashes. RecordedControls feeds
 * the same masks to a running game, one frame per call. Recorder goes the other way: its
 * constructor writes the header, Frame adds one frame's masks, and Finish closes the bytes. Masks
 * stand for keys only through a game's bindings, so those must be in place first.
 */
#include "recordings.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <memory>

#include "setup/fingerprint.h"
#include "setup/headless_game.h"
#include "setup/net_frames.h"
#include "sim/frame.h"
#include "state/controls.h"
#include "state/random.h"

namespace skirmora::replay {
namespace {

// The game of a recording set up as the tool sets up a scenario's, spawned:
// the bindings the masks press through, the random numbers it draws.
struct Prepared {
  // The random numbers go in before the ships spawn, so whatever the spawn draws already comes
  // from the scenario.
  explicit Prepared(const Scenario& s) {
    ApplyBindings(run.State, s);
    run.Launch({.ShipCount = s.Ships, .ShowFPS = false, .HelpKeys = s.HelpKeys});
    ApplyRandom(run.State, s);
    SpawnAllShips(run.State);
  }
  HeadlessGame run;
};

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016" PRIX64, v);
  return buf;
}

}  // namespace

void ApplyBindings(Game& game, const Scenario& scenario) {
  for (const Binding& b : scenario.Bindings) {
    game.World.Ships[b.Ship].*kControls[static_cast<size_t>(b.Control)].Field = b.Code;
  }
}

void ApplyRandom(Game& game, const Scenario& scenario) {
  // The start-up seeding took nothing from the scripted values.
  if (!scenario.Random.empty()) {
    // Replaces the generator and rewinds the position together, so the first draw reads the first
    // scripted value.
    game.Random = std::make_unique<ScriptedRandom>(scenario.Random);
    game.World.RandomPosition = 0;
  } else if (scenario.SeedBits) {
    game.World.RandomPosition = game.Random->Seeded(std::bit_cast<float>(*scenario.SeedBits));
  }
}

Scenario SettingsOf(const record::Recording& r) {
  Scenario s;
  s.Ships = r.Head.ShipCount;
  s.HelpKeys = r.Head.HelpKeys;
  s.Frames = static_cast<int64_t>(r.Frames.size());
  for (int32_t ship = 1; ship <= s.Ships; ++ship) {
    for (int32_t c = 0; c < kControlCount; ++c) {
      // Ships count from 1 but the header's rows from 0: ship 1 is in row 0.
      const int32_t code = r.Head.Bindings[static_cast<size_t>(ship - 1)][static_cast<size_t>(c)];
      if (code != kDefaultBindings[static_cast<size_t>(ship - 1)][static_cast<size_t>(c)]) {
        s.Bindings.push_back({ship, c, code});
      }
    }
  }
  s.Random = r.Head.Random;
  // A game without random values always names its seed: the start-up's
  // seed is the float 0, whose bits are 0.
  if (s.Random.empty()) s.SeedBits = r.Head.SeedBits;
  return s;
}

std::string Unplayable(const record::Header& head) {
  // The version is compared first, so when both differ only the version is reported.
  if (head.GameVersion != SKIRMORA_VERSION) {
    return "made by version " + head.GameVersion + "; this is " + SKIRMORA_VERSION;
  }
  const uint64_t rules = RulesFingerprint();
  if (head.Rules != rules) {
    return "made by rules " + Hex(head.Rules) + "; this is " + Hex(rules) + " (the rules differ)";
  }
  return {};
}

// Each call uses up one recorded frame, so it must run exactly once per game frame. The recording
// is held by reference and must outlive this object. Past the last frame the keys stay as they
// came.
void RecordedControls::PressControls(const Game& game, KeyStateArray& keys) {
  if (next_ >= recording_.Frames.size()) return;
  const record::Controls& masks = recording_.Frames[next_++];
  KeyStateArray pressed;
  NetFrames::Compose(game, masks, pressed);
  // Merged with OR, so keys already down in the snapshot stay down.
  for (size_t k = 0; k < keys.size(); ++k) keys[k] |= pressed[k];
  if (record::HasEscape(masks)) keys[kEscapeCode] = 128;
}

bool ToScenario(const record::Recording& r, Scenario& scenario, std::string& error) {
  Scenario s = SettingsOf(r);
  for (const Binding& b : s.Bindings) {
    // Code 0 is how HeaderOf stores a control without a usable key.
    if (b.Code == 0) {
      error = "ship " + std::to_string(b.Ship) + "'s " + std::string(kControls[static_cast<size_t>(b.Control)].Label) +
              " has no key, which a scenario cannot bind";
      return false;
    }
  }
  // Never stepped here: it only lends its state to Compose.
  Prepared game(s);
  std::vector<int32_t> down;  // none before frame 1
  KeyStateArray keys;
  for (size_t f = 0; f < r.Frames.size(); ++f) {
    NetFrames::Compose(game.run.State, r.Frames[f], keys);
    if (record::HasEscape(r.Frames[f])) keys[kEscapeCode] = 128;
    std::vector<int32_t> now;
    for (int32_t code = 1; code < static_cast<int32_t>(keys.size()); ++code) {
      if (keys[static_cast<size_t>(code)] != 0) now.push_back(code);
    }
    // A line is written only on a change. Key 30 held in frames 1 to 3 gives {1, {30}} and {4,
    // {}}. Codes are gathered in ascending order, so equal sets compare equal.
    if (now != down) s.Keys.push_back({static_cast<int64_t>(f + 1), now});
    down = std::move(now);
  }
  // Assigned only at the end, so a failure leaves the caller's scenario untouched.
  scenario = std::move(s);
  return true;
}

std::string Unrecordable(const Scenario& scenario) {
  if (scenario.Frames > static_cast<int64_t>(record::kMostFrames)) {
    return "a recording holds at most " + std::to_string(record::kMostFrames) + " frames, not " +
           std::to_string(scenario.Frames);
  }
  if (scenario.Random.size() > record::kMostRandomValues) {
    return "a recording holds at most " + std::to_string(record::kMostRandomValues) + " random values, not " +
           std::to_string(scenario.Random.size());
  }
  return {};
}

record::Header Recorder::HeaderOf(const Game& game, const Scenario& scenario, const char* gameVersion) {
  record::Header h;
  h.GameVersion = gameVersion;
  h.Rules = RulesFingerprint();
  h.Date = static_cast<int64_t>(std::time(nullptr));
  h.What = record::Kind::HotSeat;
  h.ShipCount = static_cast<uint8_t>(game.ShipCount);
  h.HelpKeys = game.HelpKeys;
  for (int32_t s = 1; s <= game.ShipCount; ++s) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      const int32_t code = game.World.Ships[s].*kControls[c].Field;
      // A code outside 1 to 255 is stored as 0; a bare cast would turn 300 into key 44.
      h.Bindings[static_cast<size_t>(s - 1)][c] = static_cast<uint8_t>(code >= 1 && code <= 255 ? code : 0);
    }
  }
  h.Random = scenario.Random;
  // Without random lines the game plays from the start-up's seed, the
  // float 0 (the headless clock reads 0).
  if (h.Random.empty()) h.SeedBits = scenario.SeedBits.value_or(std::bit_cast<uint32_t>(0.0f));
  return h;
}

Recorder::Recorder(const Game& game, const Scenario& scenario, const char* gameVersion)
    : writer_(HeaderOf(game, scenario, gameVersion)) {
  bytes_.assign(writer_.HeaderBytes().begin(), writer_.HeaderBytes().end());
}

void Recorder::Frame(const Game& game) {
  record::Controls masks = NetFrames::MasksOf(game, game.KeyState);
  // Escape rides on the machine's first ship, as in network play.
  if (game.KeyState[kEscapeCode] != 0) masks[0] |= record::kEscapeBit;
  // When Add reports a full block, it is sealed with the hash of the world as it stands after this
  // frame, so Frame must follow the step.
  if (writer_.Add(masks)) {
    const auto block = writer_.Seal(HashWorld(game.World));
    bytes_.insert(bytes_.end(), block.begin(), block.end());
  }
}

std::vector<uint8_t> Recorder::Finish(const Game& game, record::Ending ending) {
  const auto last = writer_.Finish(HashWorld(game.World), ending);
  bytes_.insert(bytes_.end(), last.begin(), last.end());
  // Moves the bytes out, so the recorder is spent after this call.
  return std::move(bytes_);
}

std::optional<int64_t> FirstDifference(const record::Recording& r) {
  Prepared game(SettingsOf(r));
  Game& g = game.run.State;
  const RulesSettings rules = RulesOf(g);
  KeyStateArray keys;
  size_t played = 0;
  for (size_t k = 0; k < r.Hashes.size(); ++k) {
    // The frame count where hash k was taken, the last block possibly being short: with blocks of
    // 100, 250 frames give 100, 200 and 250.
    const size_t last = std::min(r.Frames.size(), (k + 1) * record::kBlockFrames);
    // A frame with Escape ended the game, so it is not stepped and its hash is compared with the
    // world before it.
    for (; played < last && !record::HasEscape(r.Frames[played]); ++played) {
      NetFrames::Compose(g, r.Frames[played], keys);
      StepFrame(g.World, rules, keys, nullptr);
    }
    if (HashWorld(g.World) != r.Hashes[k]) return static_cast<int64_t>(played);
  }
  return std::nullopt;
}

}  // namespace skirmora::replay
