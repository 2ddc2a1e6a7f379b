#include "input/capture_keyboard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

#include "platform/errors.h"
#include "platform/scancodes.h"

namespace skirmora {
namespace {

class QtKeyboard final : public PolledKeyboard {
 public:
  explicit QtKeyboard(const KeyTracker& tracker) : tracker_(tracker) {}
  void GetDeviceStateKeyboard(KeyStateArray& state) override {
    RequireAcquired();
    state = tracker_.Keys();
  }

 private:
  const KeyTracker& tracker_;
};

class QtDirectInput final : public DirectInput {
 public:
  explicit QtDirectInput(const KeyTracker& tracker) : tracker_(tracker) {}
  std::unique_ptr<DirectInputDevice> CreateDevice(const std::string& guid) override {
    if (guid != "GUID_SysKeyboard") throw PlatformError("CreateDevice: unknown device " + guid);
    return std::make_unique<QtKeyboard>(tracker_);
  }

 private:
  const KeyTracker& tracker_;
};

}  // namespace

uint8_t CodeFromNativeScanCode(quint32 nativeScanCode) {
  if (nativeScanCode < 8 || nativeScanCode > 8 + 0xFFFF) return 0;
  return CodeFromLinuxInput(static_cast<int>(nativeScanCode - 8));
}

KeyTracker::KeyTracker(QObject* parent) : QObject(parent) {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
}

KeyTracker::~KeyTracker() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

bool KeyTracker::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    // A press that a shortcut takes never arrives as KeyPress; its
    // ShortcutOverride does. A key event may pass here more than once on its
    // way up to the window, which changes nothing.
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const uint8_t code = CodeFromNativeScanCode(key->nativeScanCode());
      if (code == 0) break;
      // Auto-repeat sends release and press pairs while the key stays down.
      if (event->type() == QEvent::KeyRelease) {
        if (!key->isAutoRepeat()) keys_[code] = 0;
      } else {
        keys_[code] = 128;
      }
      break;
    }
    // Releases made while another program has the keyboard never reach us:
    // forget every key rather than keep one stuck down.
    case QEvent::ApplicationStateChange:
      if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive) keys_.fill(0);
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

std::unique_ptr<DirectInput> CreateQtDirectInput(const KeyTracker& tracker) {
  return std::make_unique<QtDirectInput>(tracker);
}

}  // namespace skirmora
