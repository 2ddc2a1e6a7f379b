#pragma once
// Game controllers through SDL2's GameController API: SDL's built-in mapping
// database, SDL_GAMECONTROLLERCONFIG and the mapping file named by
// SDL_GAMECONTROLLERCONFIG_FILE; pads are taken in and let go as they are
// plugged in and pulled out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gamepad.h"

struct _SDL_GameController;

namespace skirmora {

class SdlGamepads final : public Gamepads {
 public:
  // Opens SDL's controller subsystem. A machine where it cannot open plays
  // on without pads, after one line on standard error.
  SdlGamepads();
  ~SdlGamepads() override;
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  void Poll() override;
  int32_t Count() const override { return count_; }
  const PadInfo& Pad(int32_t index) const override { return pads_[static_cast<size_t>(index)]; }
  void Rumble(PadId id, uint16_t strength, uint32_t milliseconds) override;

 private:
  // The community's gamecontrollerdb.txt is under 1 MB.
  static constexpr std::size_t kMaxMappingFileBytes = std::size_t{16} << 20;
  // Whether the mapping file can be read; when not, one line on standard
  // error says why.
  static bool MappingFileReadable(const std::string& path);
  void Take(int32_t deviceIndex);
  void Drop(int32_t index);
  void Read(int32_t index);

  bool open_ = false;
  std::array<PadInfo, kMaxPads> pads_{};
  std::array<_SDL_GameController*, kMaxPads> controllers_{};
  int32_t count_ = 0;
  // Joysticks SDL has no mapping for: not asked about again every frame.
  std::array<int32_t, kMaxPads> ignored_{};
  int32_t ignoredCount_ = 0;
};

}  // namespace skirmora
