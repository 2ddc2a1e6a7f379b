/*
 * Turns the key snapshots of a running game into per-ship control masks and feeds them, with
 * hashes of the world, to a recording file. A recorder is made only if the settings ask for it and
 * the header can hold the game. Two feeders drive it: RecordedHotSeat plays and records each frame
 * itself, while RecordedNetFrames listens for frames becoming final. Both must hand over the state
 * that follows a frame before the next frame is added, because a full block is sealed with that
 * state's hash.
 */
#include "setup/game_recorder.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "setup/fingerprint.h"
#include "sim/frame.h"
#include "state/random.h"

namespace skirmora {

std::string DefaultRecordingsFolder() {
  // Relative paths in these are to be ignored, as the desktop's rules say.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/skirmora/recordings";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/skirmora/recordings";
  return {};
}

record::Header HeaderOf(const Game& game, record::Kind kind, int64_t date, const std::vector<double>& random,
                        float seed) {
  record::Header head;
  head.GameVersion = SKIRMORA_VERSION;
  head.Rules = RulesFingerprint();
  head.Date = date;
  head.What = kind;
  head.ShipCount = static_cast<uint8_t>(game.ShipCount);
  head.HelpKeys = game.HelpKeys;
  for (int32_t s = 1; s <= game.ShipCount && s <= record::kShips; ++s) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      const int32_t code = game.World.Ships[s].*kControls[c].Field;
      // The header keeps one byte a control. A code outside 0 to 255, which MasksOf never counts
      // as pressed, goes in as 0.
      head.Bindings[static_cast<size_t>(s - 1)][c] = code >= 0 && code <= 255 ? static_cast<uint8_t>(code) : 0;
    }
  }
  head.Random = random;
  head.SeedBits = random.empty() ? std::bit_cast<uint32_t>(seed) : 0;
  return head;
}

namespace {

std::string NameOf(int64_t date) {
  const std::time_t t = static_cast<std::time_t>(date);
  std::tm local{};
  localtime_r(&t, &local);
  return record::RecordingName(local);
}

}  // namespace

// writer_ has to be initialized before file_, whose first bytes are the writer's header.
GameRecorder::GameRecorder(const Game& game, const record::Header& head, const std::string& folder)
    : writer_(head),
      file_(folder, NameOf(head.Date), {writer_.HeaderBytes().begin(), writer_.HeaderBytes().end()}, kRecordingsKept),
      ships_(head.ShipCount) {
  // Read once: a frame goes through a plain table, and the masks are read
  // through the very bindings the header gives.
  for (int32_t s = 1; s <= ships_; ++s) {
    for (size_t c = 0; c < kControls.size(); ++c) {
      bindings_[static_cast<size_t>(s - 1)][c] = game.World.Ships[s].*kControls[c].Field;
    }
  }
}

GameRecorder::~GameRecorder() {
  if (!finished_) file_.Close(false);
}

// Bit c of a ship's mask stands for kControls[c]: with the keys of controls 0 and 3 down the mask
// is 1 + 8 = 9. A key bound to several controls sets each of their bits, and ships not in the game
// stay 0.
record::Controls GameRecorder::MasksOf(const KeyStateArray& keys) const {
  record::Controls masks{};
  for (int32_t s = 0; s < ships_; ++s) {
    uint16_t mask = 0;
    for (size_t c = 0; c < kControls.size(); ++c) {
      const int32_t code = bindings_[static_cast<size_t>(s)][c];
      if (code >= 0 && code <= 255 && keys[static_cast<size_t>(code)] != 0)
        mask = static_cast<uint16_t>(mask | 1u << c);
    }
    masks[static_cast<size_t>(s)] = mask;
  }
  return masks;
}

void GameRecorder::Played(const KeyStateArray& keys) {
  if (finished_) return;
  // Add reports a full block, but its hash needs the state after this very frame, so sealing waits
  // for the next Reached.
  if (writer_.Add(MasksOf(keys))) sealing_ = true;
}

void GameRecorder::Reached(const WorldState& state) {
  if (!sealing_ || finished_) return;
  file_.Write(writer_.Seal(HashWorld(state)));
  sealing_ = false;
}

std::string GameRecorder::Finish(const WorldState& last, std::optional<record::Controls> escape) {
  if (finished_) return {};
  Reached(last);
  finished_ = true;
  // Counted before the Escape frame is added: a game ended by Escape before its first frame has
  // one set of controls in the writer but was never played, and its file is not kept. The Reached
  // above likewise seals a waiting block before that frame goes in.
  const bool played = writer_.Frames() > 0;
  if (escape) writer_.Add(*escape);
  file_.Write(writer_.Finish(HashWorld(last), escape ? record::Ending::Escape : record::Ending::LastFrame));
  return file_.Close(played);
}

std::unique_ptr<GameRecorder> StartRecording(const Game& game, record::Kind kind, const std::vector<double>& random,
                                             float seed) {
  if (!game.RecordGames || game.RecordingsFolder.empty()) return nullptr;
  const record::Header head = HeaderOf(game, kind, static_cast<int64_t>(std::time(nullptr)), random, seed);
  if (const std::string problem = record::HeaderProblem(head); !problem.empty()) {
    std::fprintf(stderr, "skirmora: this game is not recorded: a recording cannot hold %s\n", problem.c_str());
    return nullptr;
  }
  return std::make_unique<GameRecorder>(game, head, game.RecordingsFolder);
}

std::unique_ptr<GameRecorder> StartHotSeatRecording(const Game& game) {
  // Seeding again from game.Seed must give the position the world stands at now. If the position
  // has moved on since seeding, the seed in the header would not reproduce the game.
  const bool seeded = dynamic_cast<const SeededRandom*>(game.Random.get()) != nullptr &&
                      game.Random->Seeded(game.Seed) == game.World.RandomPosition;
  if (!seeded) {
    if (game.RecordGames && !game.RecordingsFolder.empty()) {
      std::fprintf(stderr, "skirmora: this game is not recorded: its random numbers are not those of its seed\n");
    }
    return nullptr;
  }
  return StartRecording(game, record::Kind::HotSeat, {}, game.Seed);
}

bool RecordedHotSeat::StepShown(Game& game) {
  // On Escape the frame is neither stepped nor recorded here; its controls are kept for Finish to
  // add.
  if (!TakeControls(game)) {
    // Escape rides on the first ship, as a network game's rides on its
    // machine's first.
    record::Controls escape = recorder_.MasksOf(game.KeyState);
    escape[0] = static_cast<uint16_t>(escape[0] | record::kEscapeBit);
    escape_ = escape;
    return false;
  }
  StepFrame(game.World, RulesOf(game), game.KeyState, &game.Output);
  recorder_.Played(game.KeyState);
  recorder_.Reached(game.World);
  return true;
}

}  // namespace skirmora

namespace skirmora {

RecordedNetFrames::RecordedNetFrames(GameRecorder& recorder, NetFrames& frames) : recorder_(recorder) {
  // The callback gets the state before the final frame, which is the state after the previous one,
  // so Reached comes first and can seal the block the previous frame filled. It holds `this`, so
  // the object must stay in place while frames can still become final.
  frames.OnFinal([this](uint32_t, const WorldState& before, const KeyStateArray& keys) {
    recorder_.Reached(before);
    recorder_.Played(keys);
    *before_ = before;
    keys_ = keys;
  });
}

std::string RecordedNetFrames::Finish(const Game& game, std::optional<record::Controls> escape) {
  WorldState& last = *before_;
  // The callback never sees the state after the last final frame, so that frame is stepped here,
  // with no output to play. This advances before_ itself, so a second call would step it again.
  // With no final frame there are no keys to replay and the step is skipped.
  if (recorder_.Frames() > 0) StepFrame(last, RulesOf(game), keys_, nullptr);
  return recorder_.Finish(last, escape);
}

}  // namespace skirmora
