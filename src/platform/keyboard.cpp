/*
 * Turns misuse of a polled keyboard into a PlatformError: a format other than the keyboard's, or a
 * read while unacquired.
 */
#include "platform/keyboard.h"

#include "platform/errors.h"

namespace skirmora {

void PolledKeyboard::SetCommonDataFormat(int32_t format) {
  if (format != DIFORMAT_KEYBOARD) throw PlatformError("SetCommonDataFormat: only the keyboard format is offered");
}

void PolledKeyboard::RequireAcquired() const {
  if (!acquired_) throw PlatformError("GetDeviceStateKeyboard: the keyboard is not acquired");
}

}  // namespace skirmora
