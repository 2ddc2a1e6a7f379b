// What recording costs a frame, and how long a seek takes while watching.
// BM_Frame is a busy frame of four aces (rules, pilots, pictures, sounds,
// flip) as the game plays it; BM_RecordedFrame the same with the recording
// on: the masks read back, a hash each second and the block handed to the
// writer's thread (goal: a few microseconds more). BM_Seek is the longest
// seek there is in a hundred-second recording of such a game, to the frame
// before a keyframe, as Page Up and Page Down make them: goal, well inside
// one frame's 13.3 ms, so that a seek shows at once.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "pilot/pilot.h"
#include "record/recording.h"
#include "setup/game_recorder.h"
#include "setup/headless_game.h"
#include "setup/launch.h"
#include "setup/playback.h"
#include "sim/frame.h"

namespace {

using namespace skirmora;

struct TempFolder {
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skirmora-bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  std::string Path;
};

// A game of four aces, prepared and spawned, 75 frames in.
struct Busy {
  explicit Busy(const std::string& folder) {
    Game& g = run.State;
    g.RecordingsFolder = folder;
    g.ShipCount = 4;
    g.HelpKeys = true;
    g.GameMode = "Hot seat";
    PrepareGame(g);
    for (int32_t ship = 1; ship <= 4; ++ship) crew.Seat(ship, PilotLevel::Ace, static_cast<uint64_t>(ship));
    crew.Board(g);
  }
  void Begin() {
    SpawnAllShips(run.State);
    for (int32_t f = 0; f < 75; ++f) Frame();
  }
  void Frame() {
    RunFrame(run.State);
    if (run.Sys.Plays.size() > 60000) run.Sys.Plays.clear();
  }
  HeadlessGame run;
  PilotCrew crew;
};

void BM_Frame(benchmark::State& state) {
  Busy busy("");
  busy.Begin();
  for (auto _ : state) busy.Frame();
}
BENCHMARK(BM_Frame);

void BM_RecordedFrame(benchmark::State& state) {
  TempFolder folder;
  Busy busy(folder.Path);
  std::unique_ptr<GameRecorder> recorder = StartHotSeatRecording(busy.run.State);
  RecordedHotSeat driver(*recorder);
  busy.run.State.Driver = &driver;
  busy.Begin();
  for (auto _ : state) busy.Frame();
  busy.run.State.Driver = nullptr;
  recorder->Finish(busy.run.State.World, std::nullopt);
}
BENCHMARK(BM_RecordedFrame);

void BM_Seek(benchmark::State& state) {
  TempFolder folder;
  std::string path;
  {
    Busy busy(folder.Path);
    std::unique_ptr<GameRecorder> recorder = StartHotSeatRecording(busy.run.State);
    RecordedHotSeat driver(*recorder);
    busy.run.State.Driver = &driver;
    busy.Begin();
    for (int32_t f = 0; f < 7425; ++f) busy.Frame();
    busy.run.State.Driver = nullptr;
    path = recorder->Finish(busy.run.State.World, std::nullopt);
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  record::Recording recording;
  std::string error;
  if (!record::Read(bytes, recording, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  HeadlessGame run;
  SetUpFrom(run.State, recording.Head);
  PrepareGame(run.State);
  SpawnAllShips(run.State);
  Playback viewer(recording, path);
  viewer.Seek(run.State, viewer.Length());  // every keyframe made
  const int64_t spacing = viewer.KeyframeSpacing();
  int64_t k = 1;
  for (auto _ : state) {
    viewer.Seek(run.State, k * spacing - 1);
    benchmark::DoNotOptimize(run.State.World);
    k = k % (viewer.Length() / spacing) + 1;
  }
  state.counters["silent_frames"] = static_cast<double>(spacing - 2);
}
BENCHMARK(BM_Seek)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
