#pragma once
// DirectInput keyboard: a polled snapshot of 256 bytes, one per DirectInput
// scan code, 128 while the key is down.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window.h"

namespace skirmora {

using KeyStateArray = std::array<uint8_t, 256>;

// The scan code of Escape, the key that ends a game.
inline constexpr int32_t kEscapeCode = 1;

inline constexpr int32_t DIFORMAT_KEYBOARD = 1;
inline constexpr int32_t DISCL_NONEXCLUSIVE = 2;
inline constexpr int32_t DISCL_BACKGROUND = 8;

class DirectInputDevice {
 public:
  virtual ~DirectInputDevice() = default;
  virtual void SetCommonDataFormat(int32_t format) = 0;
  virtual void SetCooperativeLevel(WindowHandle window, int32_t flags) = 0;
  virtual void Acquire() = 0;
  virtual void Unacquire() = 0;
  // Replaces all 256 bytes; never blocks.
  virtual void GetDeviceStateKeyboard(KeyStateArray& state) = 0;
};

class DirectInput {
 public:
  virtual ~DirectInput() = default;
  // "GUID_SysKeyboard" is the only device the game asks for.
  virtual std::unique_ptr<DirectInputDevice> CreateDevice(const std::string& guid) = 0;
};

// A keyboard device with the common settings of every platform: the
// keyboard format only, any cooperative level, read only while acquired.
class PolledKeyboard : public DirectInputDevice {
 public:
  void SetCommonDataFormat(int32_t format) override;
  void SetCooperativeLevel(WindowHandle, int32_t) override {}
  void Acquire() override { acquired_ = true; }
  void Unacquire() override { acquired_ = false; }

 protected:
  // Throws when the device is read without being acquired.
  void RequireAcquired() const;

 private:
  bool acquired_ = false;
};

}  // namespace skirmora
