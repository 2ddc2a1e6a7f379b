#pragma once
// The key-capture dialog's DirectInput: a keyboard snapshot built from the key
// events the application receives, so it reads keys while a dialog has the
// focus (the game's own keyboard only sees its full-screen window). Each key
// event's native scan code goes through the same key table as the game's
// keyboard, so the key captured is the key the game reads.
#include <QObject>
#include <functional>
#include <memory>

#include "platform/keyboard.h"

class QEvent;

namespace skirmora {

// Follows presses and releases of every key event the application sees. Made
// with the Options dialog, so a key already held when a capture starts is
// seen at its first read.
class KeyTracker final : public QObject {
 public:
  explicit KeyTracker(QObject* parent = nullptr);
  ~KeyTracker() override;

  const KeyStateArray& Keys() const { return keys_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyStateArray keys_{};
};

// The game code of an X11 or Wayland key event's native scan code (a Linux
// input code + 8); 0 for a key the game does not know.
uint8_t CodeFromNativeScanCode(quint32 nativeScanCode);

// A DirectInput whose only device, "GUID_SysKeyboard", reads `tracker`.
std::unique_ptr<DirectInput> CreateQtDirectInput(const KeyTracker& tracker);

// Makes the capture's DirectInput object; tests hand in a scripted one.
using DirectInputFactory = std::function<std::unique_ptr<DirectInput>()>;

}  // namespace skirmora
