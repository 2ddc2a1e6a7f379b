/*
 * Fills the five rings from slot 1 upward, each slot with its own load of the ring's sound, then
 * sets up the music objects and starts a segment playing. game.DSound must already exist, because
 * the first call here uses it.
 */
#include "audio/initsound.h"

#include <string>

namespace skirmora {
namespace {

void Load(Game& game, SoundRing& ring, int32_t i, const std::string& file, const DSBufferDesc& desc,
          WaveFormat& format) {
  ring.Buffers[i] =
      game.DSound->CreateSoundBufferFromFile(game.Sys.ProgramFolder() + "/Data/Sounds/" + file, desc, format);
}

}  // namespace

void InitSound(Game& game) {
  game.DSound->SetSpeakerConfig(DSSPEAKER_SURROUND);

  DSBufferDesc desc;
  // Pan control has to be requested when a buffer is created, so this one description serves all
  // 90 loads (4 rings of 20 and one of 10).
  desc.Flags = DSBCAPS_CTRLPAN;
  WaveFormat format;

  // Every buffer is a load of its own, so each copy sounds independently.
  for (int32_t i = 1; i <= 20; ++i) {
    Load(game, game.LaserSounds, i, "Laser.wav", desc, format);
    Load(game, game.LaserExpSounds, i, "LaserExp.wav", desc, format);
  }
  for (int32_t i = 1; i <= 20; ++i) {
    Load(game, game.RocketSounds, i, "Rocket.wav", desc, format);
    Load(game, game.RocketExpSounds, i, "RocketExp.wav", desc, format);
  }
  for (int32_t i = 1; i <= 10; ++i) Load(game, game.ShipExpSounds, i, "ShipExp.wav", desc, format);

  game.MusicLoader = game.Sys.DirectMusicLoaderCreate();
  game.MusicPerformance = game.Sys.DirectMusicPerformanceCreate();
  // No DirectSound object: the music has an output of its own.
  game.MusicPerformance->Init(nullptr, 0);
  game.MusicPerformance->SetPort(-1, 80);
  game.MusicLoader->SetSearchDirectory(game.Sys.ProgramFolder() + "/Data/Music/");
  game.MusicPerformance->SetMasterAutoDownload(true);
  // The name carries no path, so the search directory has to be set before this call.
  game.MusicSegment = game.MusicLoader->LoadSegment("Music1.mid");
  game.MusicSegment->SetStandardMidiFile();
  game.MusicSegment->SetRepeats(10);
  game.MusicSegmentState = game.MusicPerformance->PlaySegment(*game.MusicSegment, 0, 0);
}

}  // namespace skirmora
