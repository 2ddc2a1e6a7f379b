// Nothing allocates a frame with the recording on, nor while watching one:
// every operator new of the frame's thread is counted over a busy game of
// four pilots, recorded for a hundred seconds (a hundred blocks handed to
// the writer's thread), and over as long a watch of it with its speeds,
// steps and seeks. The writer's own thread is not counted: it is not the
// frame's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "pilot/pilot.h"
#include "recorded_game.h"
#include "setup/game_recorder.h"
#include "setup/launch.h"
#include "sim/frame.h"

namespace {

thread_local bool t_counting = false;
long long g_counted = 0;

void* Allocate(std::size_t n) {
  if (t_counting) ++g_counted;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t n, std::align_val_t a) {
  if (t_counting) ++g_counted;
  const std::size_t align = static_cast<std::size_t>(a);
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}

// The allocations of this thread while it lives.
class Counted {
 public:
  Counted() {
    g_counted = 0;
    t_counting = true;
  }
  ~Counted() { t_counting = false; }
  long long Allocations() const { return g_counted; }
};

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace skirmora {
namespace {

constexpr int32_t kFrames = 7500;

TEST(RecordingAllocations, NoneAFrameWhileRecordingNorWhileWatching) {
  test::TempFolder folder;
  HeadlessGame run;
  Game& game = run.State;
  game.RecordingsFolder = folder.Path;
  game.ShipCount = 4;
  game.HelpKeys = true;
  game.GameMode = "Hot seat";
  PrepareGame(game);
  PilotCrew crew;
  for (int32_t ship = 1; ship <= 4; ++ship) crew.Seat(ship, PilotLevel::Ace, static_cast<uint64_t>(ship));
  crew.Board(game);
  std::unique_ptr<GameRecorder> recorder = StartHotSeatRecording(game);
  ASSERT_NE(recorder, nullptr);
  RecordedHotSeat driver(*recorder);
  game.Driver = &driver;
  SpawnAllShips(game);
  for (int32_t f = 0; f < 75; ++f) ASSERT_TRUE(RunFrame(game));
  {
    const Counted counted;
    for (int32_t f = 0; f < kFrames; ++f) {
      ASSERT_TRUE(RunFrame(game));
      if (run.Sys.Plays.size() > 60000) run.Sys.Plays.clear();
    }
    EXPECT_EQ(counted.Allocations(), 0) << "recording " << kFrames << " frames";
  }
  game.Driver = nullptr;
  const std::string path = recorder->Finish(game.World, std::nullopt);
  ASSERT_FALSE(path.empty());

  const record::Recording recording = test::ReadRecording(path);
  ASSERT_EQ(recording.Frames.size(), size_t{kFrames} + 75);
  test::Watching watching(recording);
  HeadlessPlatform& sys = watching.Run.Sys;
  for (int32_t f = 0; f < 10; ++f) watching.Frame();  // the bar's text finds its room
  {
    const Counted counted;
    // Eight times as fast for a while, back to the start, a pause with
    // steps either way, seeks each way, and the rest at its own speed: each
    // of the keys a second in turn, the keyframes made on the way.
    const int keys[] = {9,
                        0,
                        PlaybackKeys::Start,
                        2,
                        PlaybackKeys::Later,
                        PlaybackKeys::Pause,
                        PlaybackKeys::Forward,
                        PlaybackKeys::Back,
                        PlaybackKeys::Earlier,
                        PlaybackKeys::Pause,
                        5};
    for (int32_t f = 0; f < kFrames; ++f) {
      sys.Keys.fill(0);
      const int key = keys[(f / 75) % std::size(keys)];
      if (f % 75 == 0 && key != 0) sys.Keys[static_cast<size_t>(key)] = 128;
      ASSERT_TRUE(watching.Frame());
      if (sys.Plays.size() > 60000) sys.Plays.clear();
    }
    EXPECT_EQ(counted.Allocations(), 0) << "watching " << kFrames << " frames";
  }
  EXPECT_EQ(watching.Viewer.FirstDifference(), 0);
}

}  // namespace
}  // namespace skirmora
