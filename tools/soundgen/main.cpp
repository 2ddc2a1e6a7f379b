// skirmora_soundgen DATA_DIR: writes DATA_DIR/Sounds/*.wav and
// DATA_DIR/Music/Music1.mid. The same program always writes the same bytes.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "effects.h"
#include "music.h"
#include "wave_writer.h"

// Exit codes: 0 when all files are written, 1 when a step throws, 2 for a wrong number of
// arguments.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path data = argv[1];
    // The folders must exist before the writers run, as opening an output file does not create
    // them. Folders already there are no error.
    std::filesystem::create_directories(data / "Sounds");
    std::filesystem::create_directories(data / "Music");
    soundgen::WriteWave((data / "Sounds/Laser.wav").string(), soundgen::LaserShot());
    soundgen::WriteWave((data / "Sounds/Rocket.wav").string(), soundgen::RocketLaunch());
    soundgen::WriteWave((data / "Sounds/LaserExp.wav").string(), soundgen::LaserHit());
    soundgen::WriteWave((data / "Sounds/RocketExp.wav").string(), soundgen::RocketImpact());
    soundgen::WriteWave((data / "Sounds/ShipExp.wav").string(), soundgen::ShipExplosion());
    soundgen::WriteMusic((data / "Music/Music1.mid").string());
  } catch (const std::exception& e) {
    // Files written before the failure stay on disk; those after it are not attempted.
    std::fprintf(stderr, "skirmora_soundgen: %s\n", e.what());
    return 1;
  }
  return 0;
}
