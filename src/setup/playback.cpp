#include "setup/playback.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/playring.h"
#include "setup/fingerprint.h"
#include "setup/launch.h"
#include "setup/shutdown.h"
#include "sim/frame.h"
#include "state/random.h"

namespace skirmora {
namespace {

// Keyframes a playback keeps at most: some 16 MB. A longer game spaces them
// further apart rather than taking more memory.
constexpr int64_t kMostKeyframes = 480;
// Five seconds apart: a seek steps at most that many frames silently.
constexpr int64_t kKeyframeFrames = 375;

int64_t SpacingFor(int64_t length) {
  const int64_t blocks = (length / kMostKeyframes + record::kBlockFrames) / record::kBlockFrames;
  return std::max(kKeyframeFrames, blocks * record::kBlockFrames);
}

int64_t Played(const record::Recording& r) {
  // A game ended by Escape keeps the frame Escape came in, never played.
  const auto frames = static_cast<int64_t>(r.Frames.size());
  return r.End == record::Ending::Escape && frames > 0 ? frames - 1 : frames;
}

std::string Hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016" PRIX64, v);
  return buf;
}

// The bar: the time shown and the length between the bottom health bars,
// and the position as a line along the bottom edge, all inside the picture.
constexpr int32_t kLineLeft = 20;
constexpr int32_t kLineRight = 1004;
constexpr int32_t kLineTop = 764;
constexpr int32_t kLineBottom = 767;
constexpr int32_t kTextX = 452;
constexpr int32_t kTextY = 748;
constexpr uint32_t kLineColour = 0x404040;
constexpr uint32_t kPlayedColour = 0xFFFFFF;

// "mm:ss" of a frame count, into `to`; returns the end.
char* Clock(int64_t frames, char* to) {
  const int64_t seconds = frames / 75;
  const int n = std::snprintf(to, 16, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                              static_cast<long long>(seconds % 60));
  return to + n;
}

}  // namespace

bool LoadRecording(const std::string& path, record::Recording& recording, std::string& problem) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    problem = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  // One byte past the largest a recording may be is enough to refuse it.
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  size_t n = 0;
  while (bytes.size() <= record::kMostBytes && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    problem = std::string("cannot be read: ") + std::strerror(EIO);
    return false;
  }
  if (!record::Read(bytes, recording, problem)) return false;
  if (recording.Head.Rules != RulesFingerprint()) {
    problem = "made by a game with other rules (version " + recording.Head.GameVersion + ", rules " +
              Hex(recording.Head.Rules) + "); this is version " + SKIRMORA_VERSION + ", rules " +
              Hex(RulesFingerprint());
    return false;
  }
  return true;
}

void SetUpFrom(Game& game, const record::Header& head) {
  game.World.Ships.Resize(kMaxShips);
  for (int32_t i = 1; i <= kMaxShips; ++i) game.World.Ships[i] = Ship{};
  for (int32_t s = 1; s <= record::kShips; ++s) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      game.World.Ships[s].*kControls[c].Field = head.Bindings[static_cast<size_t>(s - 1)][c];
    }
  }
  game.ShipCount = head.ShipCount;
  game.HelpKeys = head.HelpKeys;
  game.ShowFPS = false;
  game.GameMode = "Hot seat";
  if (!head.Random.empty()) {
    game.Random = std::make_unique<ScriptedRandom>(head.Random);
    game.World.RandomPosition = 0;
  } else {
    game.Random = std::make_unique<SeededRandom>();
    game.Seed = std::bit_cast<float>(head.SeedBits);
    game.World.RandomPosition = game.Random->Seeded(game.Seed);
  }
}

Playback::Playback(const record::Recording& recording, std::string name)
    : recording_(recording), name_(std::move(name)), length_(Played(recording)), spacing_(SpacingFor(length_)) {
  ships_ = std::min<int32_t>(recording.Head.ShipCount, record::kShips);
  for (int32_t s = 0; s < ships_; ++s) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      bindings_[static_cast<size_t>(s)][c] = recording.Head.Bindings[static_cast<size_t>(s)][c];
    }
  }
  // Every keyframe's room at once, so that making one never allocates.
  keyframes_.reserve(static_cast<size_t>(length_ / spacing_ + 1));
}

void Playback::Begin(const Game& game) {
  if (keyframes_.empty()) keyframes_.push_back(game.World);
}

void Playback::StepOne(Game& game, FrameOutput* out) {
  const record::Controls& masks = recording_.Frames[static_cast<size_t>(at_)];
  pressed_.fill(0);
  for (int32_t s = 0; s < ships_; ++s) {
    const uint16_t mask = masks[static_cast<size_t>(s)];
    for (size_t c = 0; c < kControls.size(); ++c) {
      const int32_t code = bindings_[static_cast<size_t>(s)][c];
      if ((mask & 1u << c) != 0) pressed_[static_cast<size_t>(code)] = 128;
    }
  }
  StepFrame(game.World, RulesOf(game), pressed_, out);
  ++at_;
  if (at_ % spacing_ == 0 && static_cast<size_t>(at_ / spacing_) == keyframes_.size()) {
    keyframes_.push_back(game.World);
  }
  Check(game.World);
}

void Playback::Check(const WorldState& world) {
  // Hash k is of the state after frame 75 (k + 1), the last of them after
  // the last frame played; each is compared the first time it is reached.
  const std::vector<uint64_t>& hashes = recording_.Hashes;
  while (checked_ < hashes.size() &&
         std::min<int64_t>(record::kBlockFrames * static_cast<int64_t>(checked_ + 1), length_) == at_) {
    if (firstDifference_ == 0 && HashWorld(world) != hashes[checked_]) {
      firstDifference_ = at_;
      std::fprintf(stderr, "skirmora: %s: this game plays otherwise than it was recorded, from frame %lld on\n",
                   name_.c_str(), static_cast<long long>(at_));
    }
    ++checked_;
  }
}

void Playback::Seek(Game& game, int64_t frame) {
  Begin(game);
  if (length_ == 0) return;
  const int64_t target = std::clamp<int64_t>(frame, 1, length_);
  fresh_ = true;
  if (target == at_) return;
  // The frame before the target is where the silent steps end; the nearest
  // keyframe at or before it, or the frames already played if they are nearer.
  const int64_t before = target - 1;
  const int64_t k = std::min<int64_t>(before / spacing_, static_cast<int64_t>(keyframes_.size()) - 1);
  if (at_ > before || at_ < k * spacing_) {
    game.World = keyframes_[static_cast<size_t>(k)];
    at_ = k * spacing_;
  }
  while (at_ < before) StepOne(game, nullptr);
  StepOne(game, &shown_);
}

bool Playback::StepShown(Game& game) {
  Begin(game);
  game.KeyboardDevice->GetDeviceStateKeyboard(keys_);
  if (keys_[kEscapeCode] != 0) return false;
  const auto pressed = [this](int32_t code) {
    const auto c = static_cast<size_t>(code);
    return keys_[c] != 0 && held_[c] == 0;
  };
  bool sounds = false;
  if (pressed(PlaybackKeys::Pause)) {
    paused_ = !paused_;
    // Playing on from the end plays the game from its start.
    if (!paused_ && at_ >= length_) Seek(game, 1);
  }
  for (const auto& [code, speed] : PlaybackKeys::Speeds) {
    if (pressed(code)) speed_ = speed;
  }
  if (paused_ && pressed(PlaybackKeys::Forward) && at_ < length_) {
    StepOne(game, &shown_);
    sounds = true;
  }
  if (paused_ && pressed(PlaybackKeys::Back)) Seek(game, at_ - 1);
  if (pressed(PlaybackKeys::Earlier)) Seek(game, at_ - kSeekFrames);
  if (pressed(PlaybackKeys::Later)) Seek(game, at_ + kSeekFrames);
  if (pressed(PlaybackKeys::Start)) Seek(game, 1);
  held_ = keys_;

  if (!paused_ && !fresh_) {
    for (int32_t n = 0; n < speed_ && at_ < length_; ++n) {
      // Faster, every frame's sounds are still heard; the last frame's
      // come with its picture.
      if (n > 0) {
        for (const OutputItem& item : shown_.Items()) {
          if (item.What == Effect::Sound) PlayRingBuffer(game.RingOf(static_cast<Ring>(item.Ship)), item.Detail);
        }
      }
      StepOne(game, &shown_);
      sounds = true;
    }
  }
  fresh_ = false;
  if (at_ >= length_) paused_ = true;

  // Drawn here, under the bar: the loop then shows this back buffer with
  // nothing more of its own.
  PlayOutput(game, shown_, sounds);
  DrawBar(game);
  game.Output.Clear();
  return true;
}

void Playback::DrawBar(Game& game) const {
  Surface& back = *game.BackBuffer;
  back.BltColorFill(Rect{kLineLeft, kLineTop, kLineRight, kLineBottom}, kLineColour);
  const int64_t played = length_ > 0 ? (kLineRight - kLineLeft) * at_ / length_ : 0;
  if (played > 0) {
    back.BltColorFill(Rect{kLineLeft, kLineTop, kLineLeft + static_cast<int32_t>(played), kLineBottom}, kPlayedColour);
  }
  // On the stack: the bar costs no allocation a frame.
  char text[64];
  char* end = Clock(at_, text);
  std::memcpy(end, " / ", 3);
  end = Clock(length_, end + 3);
  if (paused_) {
    std::memcpy(end, "  ||", 4);
    end += 4;
  } else if (speed_ > 1) {
    end += std::snprintf(end, 8, "  x%d", static_cast<int>(speed_));
  }
  back.SetForeColor(0xFFFFFF);
  back.DrawText(kTextX, kTextY, std::string_view(text, static_cast<size_t>(end - text)), true);
}

void WatchRecording(Game& game, const std::string& path) {
  record::Recording recording;
  std::string problem;
  if (!LoadRecording(path, recording, problem)) game.Sys.FatalError(path + ": " + problem);
  SetUpFrom(game, recording.Head);
  PrepareGame(game);
  auto playback = std::make_unique<Playback>(recording, path);
  game.Driver = playback.get();
  Start(game);
  game.Driver = nullptr;
  CloseDX(game);
}

}  // namespace skirmora
