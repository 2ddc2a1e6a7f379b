#pragma once
// The one state object of a run: every table, setting, surface, device and
// sound ring the game keeps for its whole life, with the names the game's
// rules use. Procedures take it by reference.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "state/control_source.h"
#include "state/frame_driver.h"
#include "state/one_based.h"
#include "state/output.h"
#include "state/random.h"
#include "state/records.h"
#include "state/sound_ring.h"
#include "state/world.h"

namespace skirmora {

// 360 turned copies of one picture, by heading 0..359.
using SpriteRow = std::array<std::unique_ptr<Surface>, 360>;

struct Game {
  explicit Game(Platform& platform);
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  ~Game();

  Platform& Sys;  // the system underneath: display, keyboard, sound, clocks

  // The rules' state: ships, projectiles, sparks and every position the
  // rules keep from one frame to the next.
  WorldState World;
  // What the last frame showed and played, kept here so a frame allocates nothing.
  FrameOutput Output;

  // Settings.
  int32_t ShipCount = 0;
  bool ShowFPS = false;
  // Play in a window rather than full screen; the picture only, never the
  // rules. Alt+Enter switches during play without changing this.
  bool Windowed = false;
  bool HelpKeys = false;
  std::string GameMode;
  std::unique_ptr<RandomSource> Random;  // where it stands is in World
  // The seed Main gave the random numbers, which a recording starts from.
  float Seed = 0;
  // Every game is recorded into RecordingsFolder while RecordGames is on
  // (the Options dialog's "Record games"); with no folder (the tests'
  // games) none is.
  bool RecordGames = true;
  std::string RecordingsFolder;

  // Keyboard.
  KeyStateArray KeyState{};
  std::unique_ptr<DirectInput> DInput;
  std::unique_ptr<DirectInputDevice> KeyboardDevice;
  // Pads and computer pilots, in the order they press; owned by whoever
  // started the game, and kept to a fixed few so a frame allocates nothing.
  std::vector<ControlSource*> ControlSources;
  // Network play, when it drives the frames (owned by whoever started it).
  FrameDriver* Driver = nullptr;

  // Display and pictures.
  std::unique_ptr<DirectDraw> DDraw;
  WindowHandle GameHWnd = 0;
  std::unique_ptr<Surface> Primary;
  Surface* BackBuffer = nullptr;  // attached to, and owned by, Primary
  std::unique_ptr<Surface> LoadingSurf;
  OneBased<std::unique_ptr<Surface>, kMaxShips> ShipLive;
  std::unique_ptr<Surface> ShipLiveAll;
  OneBased<std::unique_ptr<Surface>, kMaxShips> ShipSprite;
  OneBased<std::unique_ptr<Surface>, kMaxShips> LaserSprite;
  OneBased<std::unique_ptr<Surface>, kMaxShips> RocketSprite;
  OneBased<SpriteRow, kMaxShips> ShipSurf;
  OneBased<SpriteRow, kMaxShips> LaserSurf;
  OneBased<SpriteRow, kMaxShips> RocketSurf;
  std::unique_ptr<Surface> ExpSurf;
  std::unique_ptr<Surface> SparkSurf;
  std::unique_ptr<Surface> TileSurf;
  std::unique_ptr<Surface> BackgroundSurf;
  ColorKeyRange ColorKey{};
  SurfaceDesc SpriteDesc{};

  // Source rectangles the frame loop draws through, fixed by StartGame
  // (the health bar's right edge and the explosion cell change per draw).
  Rect ShipRect{};
  Rect BulletRect{};
  Rect SparkRect{};
  Rect LiveRect{};
  Rect ExpRect{};

  // Sound effects and music.
  std::unique_ptr<DirectSound> DSound;
  SoundRing LaserSounds{kRingSizes[static_cast<size_t>(Ring::Laser)]};
  SoundRing RocketSounds{kRingSizes[static_cast<size_t>(Ring::Rocket)]};
  SoundRing LaserExpSounds{kRingSizes[static_cast<size_t>(Ring::LaserExp)]};
  SoundRing RocketExpSounds{kRingSizes[static_cast<size_t>(Ring::RocketExp)]};
  SoundRing ShipExpSounds{kRingSizes[static_cast<size_t>(Ring::ShipExp)]};
  SoundRing& RingOf(Ring ring);
  std::unique_ptr<DirectMusicLoader> MusicLoader;
  std::unique_ptr<DirectMusicPerformance> MusicPerformance;
  std::unique_ptr<DirectMusicSegment> MusicSegment;
  DirectMusicSegmentState MusicSegmentState{};

  // Frame-rate counter: frames since the last refresh, the clock time of the
  // next refresh, and the count shown.
  float FrameCounter = 0;
  float NextFPSRefresh = 0;
  std::string FPSText;
};

}  // namespace skirmora
