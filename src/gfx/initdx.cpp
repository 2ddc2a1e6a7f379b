#include "gfx/initdx.h"

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/initsound.h"
#include "gfx/parallel.h"
#include "gfx/rotate.h"

namespace skirmora {
namespace {

constexpr uint32_t kMagenta = 0xFF00FF;

std::unique_ptr<Surface> Load(Game& game, const std::string& relative, int32_t width, int32_t height) {
  game.SpriteDesc.Width = width;
  game.SpriteDesc.Height = height;
  return game.DDraw->CreateSurfaceFromFile(game.Sys.ProgramFolder() + "/Data/" + relative, game.SpriteDesc);
}

// Takes one turned surface in the set-up's order and leaves its turn and
// key as a job, so that all the jobs can then run side by side.
void MakeTurned(SurfaceSlab& slab, SpriteRow& row, Surface& sprite, int32_t angle, int32_t offsetX, int32_t offsetY,
                std::vector<RotationJob>& jobs) {
  row[static_cast<size_t>(angle)] = slab.Take();
  jobs.push_back(RotationJob{&sprite, row[static_cast<size_t>(angle)].get(), angle, offsetX, offsetY});
}

}  // namespace

void InitDX(Game& game, WindowHandle window) {
  const int32_t ships = game.ShipCount;
  const size_t turned = static_cast<size_t>(3 * 360 * ships);
  // Thousands of small off-screen surfaces, so their pixels (and their keyed
  // pictures) share one block instead of an allocation each. They all start
  // magenta: the block is filled, page faults and all, on a thread of its
  // own while this one sets up the display and loads the pictures, mostly
  // waiting on the display server.
  SurfaceSlab slab(45, 45, turned);
  std::jthread prefill;
  try {
    prefill = std::jthread([&slab] { slab.Fill(kMagenta); });
  } catch (const std::system_error&) {
    slab.Fill(kMagenta);
  }
  // The turned ship pictures use rows 1..ShipCount, filled below.
  game.ColorKey = ColorKeyRange{kMagenta, kMagenta};
  game.GameHWnd = window;
  game.Sys.ShowWindow(window, SW_HIDE);
  game.DDraw = game.Sys.DirectDrawCreate("");
  if (game.Windowed) {
    // DirectDraw's way to play in a window: the normal level, and the
    // desktop keeps its display mode.
    game.DDraw->SetCooperativeLevel(window, DDSCL_NORMAL);
  } else {
    game.DDraw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    game.DDraw->SetDisplayMode(1024, 768, 32, 75, 0);
  }
  game.DInput = game.Sys.DirectInputCreate();
  game.KeyboardDevice = game.DInput->CreateDevice("GUID_SysKeyboard");
  game.DSound = game.Sys.DirectSoundCreate("");
  game.DSound->SetCooperativeLevel(window, DSSCL_NORMAL);
  game.KeyboardDevice->SetCommonDataFormat(DIFORMAT_KEYBOARD);
  game.KeyboardDevice->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  game.KeyboardDevice->Acquire();

  SurfaceDesc primaryDesc;
  primaryDesc.Flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  primaryDesc.Caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  primaryDesc.BackBufferCount = 1;
  game.Primary = game.DDraw->CreateSurface(primaryDesc);
  game.BackBuffer = game.Primary->GetAttachedSurface(DDSCAPS_BACKBUFFER);
  game.SpriteDesc.Flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  game.SpriteDesc.Caps = DDSCAPS_OFFSCREENPLAIN;
  game.Sys.ShowWindow(window, SW_SHOWNORMAL);

  game.LoadingSurf = Load(game, "Loading.bmp", 500, 100);
  game.Primary->BltColorFill(Rect{}, 0);
  game.Primary->BltFast(262, 334, *game.LoadingSurf, Rect{0, 0, 500, 100}, DDBLTFAST_WAIT);

  for (int32_t i = 1; i <= ships; ++i) {
    const std::string n = std::to_string(i);
    game.ShipLive[i] = Load(game, "Ships/Ship" + n + "live.bmp", 400, 15);
    game.ShipSprite[i] = Load(game, "Ships/Ship" + n + ".bmp", 32, 32);
    game.LaserSprite[i] = Load(game, "Weapons/Laser" + n + ".bmp", 7, 40);
    game.RocketSprite[i] = Load(game, "Weapons/Rocket" + n + ".bmp", 11, 40);
  }
  game.ShipLiveAll = Load(game, "Ships/ShipLiveAll.bmp", 400, 15);

  game.SpriteDesc.Width = 45;
  game.SpriteDesc.Height = 45;
  std::vector<RotationJob> jobs;
  jobs.reserve(turned);
  for (int32_t a = 0; a < 360; ++a) {
    for (int32_t i = 1; i <= ships; ++i) MakeTurned(slab, game.ShipSurf[i], *game.ShipSprite[i], a, 6, 6, jobs);
  }
  for (int32_t a = 0; a < 360; ++a) {
    for (int32_t i = 1; i <= ships; ++i) MakeTurned(slab, game.LaserSurf[i], *game.LaserSprite[i], a, 13, 4, jobs);
  }
  for (int32_t a = 0; a < 360; ++a) {
    for (int32_t i = 1; i <= ships; ++i) MakeTurned(slab, game.RocketSurf[i], *game.RocketSprite[i], a, 13, 5, jobs);
  }
  // Surfaces are taken on this thread; the turn and the key of each (setting
  // a key scans every pixel) are shared out and done in one visit, all
  // before going on. A key set now rather than after the background gives
  // the same surfaces: nothing reads them in between.
  if (prefill.joinable()) prefill.join();
  RunRotations(jobs, SetUpThreads(), RotationFrame{.SetKey = true, .Key = game.ColorKey});

  game.ExpSurf = Load(game, "Exp.bmp", 2400, 120);
  game.SparkSurf = Load(game, "Spark.bmp", 3, 3);
  game.TileSurf = Load(game, "Background.bmp", 128, 128);

  game.SpriteDesc.Width = 1024;
  game.SpriteDesc.Height = 768;
  game.BackgroundSurf = game.DDraw->CreateSurface(game.SpriteDesc);
  for (int32_t r = 0; r < 6; ++r) {
    for (int32_t c = 0; c < 8; ++c) {
      game.BackgroundSurf->Blt(Rect{128 * c, 128 * r, 128 * c + 128, 128 * r + 128}, *game.TileSurf,
                               Rect{0, 0, 128, 128}, DDBLT_WAIT);
    }
  }

  game.ExpSurf->SetColorKey(DDCKEY_SRCBLT, game.ColorKey);
  game.ShipLiveAll->SetColorKey(DDCKEY_SRCBLT, game.ColorKey);

  InitSound(game);
}

}  // namespace skirmora
