#pragma once
// DirectSound buffers loaded from wave files, and DirectMusic playing one
// standard MIDI file.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window.h"

namespace skirmora {

inline constexpr int32_t DSSCL_NORMAL = 1;
inline constexpr int32_t DSSPEAKER_SURROUND = 5;
inline constexpr int32_t DSBCAPS_CTRLPAN = 64;
inline constexpr int32_t DSBPLAY_DEFAULT = 0;

struct DSBufferDesc {
  int32_t Flags = 0;
  int32_t BufferBytes = 0;
};

// Filled in by CreateSoundBufferFromFile with the file's format.
struct WaveFormat {
  int16_t FormatTag = 0;
  int16_t Channels = 0;
  int32_t SamplesPerSec = 0;
  int32_t AvgBytesPerSec = 0;
  int16_t BlockAlign = 0;
  int16_t BitsPerSample = 0;
};

class DirectSoundBuffer {
 public:
  virtual ~DirectSoundBuffer() = default;
  virtual void SetCurrentPosition(int32_t position) = 0;
  // Plays once, mixed with every other buffer; returns at once.
  virtual void Play(int32_t flags) = 0;
};

class DirectSound {
 public:
  virtual ~DirectSound() = default;
  virtual void SetCooperativeLevel(WindowHandle window, int32_t level) = 0;
  virtual void SetSpeakerConfig(int32_t config) = 0;
  // Each buffer sounds independently of every other one.
  virtual std::unique_ptr<DirectSoundBuffer> CreateSoundBufferFromFile(const std::string& path,
                                                                       const DSBufferDesc& desc,
                                                                       WaveFormat& format) = 0;
};

class DirectMusicSegment {
 public:
  virtual ~DirectMusicSegment() = default;
  virtual void SetStandardMidiFile() = 0;
  // Plays this many more times after the first.
  virtual void SetRepeats(int32_t repeats) = 0;
};

// What PlaySegment hands back; the game keeps it and never reads it.
struct DirectMusicSegmentState {
  int32_t Id = 0;
};

class DirectMusicLoader {
 public:
  virtual ~DirectMusicLoader() = default;
  // A folder path ending in the separator; plain names are looked up there.
  virtual void SetSearchDirectory(const std::string& folder) = 0;
  virtual std::unique_ptr<DirectMusicSegment> LoadSegment(const std::string& fileName) = 0;
};

class DirectMusicPerformance {
 public:
  virtual ~DirectMusicPerformance() = default;
  virtual void Init(DirectSound* sound, WindowHandle window) = 0;
  virtual void SetPort(int32_t port, int32_t channelGroups) = 0;
  virtual void SetMasterAutoDownload(bool on) = 0;
  virtual DirectMusicSegmentState PlaySegment(DirectMusicSegment& segment, int32_t flags, int32_t startTime) = 0;
};

}  // namespace skirmora
