#pragma once
// A real Options dialog over a headless game: ships 1 to 4 with their
// default bindings, a scripted keyboard for the key capture, and a stand-in
// for the game that START launches.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "input/capture_dialog.h"
#include "platform/headless/headless_platform.h"
#include "setup/launch.h"
#include "state/game.h"
#include "ui/about.h"
#include "ui/options.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace skirmora {

// The settings START handed over, as the game saw them.
struct Launched {
  int32_t ShipCount = 0;
  bool ShowFPS = false;
  bool HelpKeys = false;
  std::string GameMode;
};

template <class T>
T* FindTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = qobject_cast<T*>(w); t != nullptr && t->isVisible()) return t;
  }
  return nullptr;
}

// A window opened in the middle of the screen. Its place is its frame's
// corner; where the platform draws frames they add to its sides.
inline void ExpectCentred(const QWidget& window) {
  EXPECT_EQ(QRect(window.pos(), window.size()).center(), QGuiApplication::primaryScreen()->geometry().center())
      << window.objectName().toStdString();
}

// What the program writes on standard error meanwhile.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(dir_.filePath("stderr").toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { Stop(); }
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
      QFile file(dir_.filePath("stderr"));
      if (file.open(QIODevice::ReadOnly)) text_ = file.readAll().toStdString();
    }
    return text_;
  }

 private:
  QTemporaryDir dir_;
  int saved_ = -1;
  std::string text_;
};

// The clear rows above and below the dark pixels of a framed control's text,
// inside its frame.
struct InkMargins {
  int Above = -1;
  int Below = -1;
};
inline InkMargins InkMarginsOf(QFrame& framed) {
  const QImage picture = framed.grab().toImage();
  const QRect inside = framed.contentsRect();
  int first = -1, last = -1;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (qGray(picture.pixel(x, y)) < 128) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  if (first < 0) return {};
  return {first - inside.top(), inside.bottom() - last};
}

// Runs the event loop until `done` holds or two seconds pass.
template <class Done>
bool WaitFor(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 2000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() : game(p) {
    Main(game, [this](Game& g) {
      dialog = std::make_unique<frmOptions>(
          g, [this](Game& started) { Launch(started); }, [this] { return p.DirectInputCreate(); });
      dialog->ShowCentred();
    });
  }

  void TearDown() override {
    // Whatever a test left open goes before the next one starts.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != dialog.get() && w->isWindow()) w->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  template <class T>
  T* Child(const char* name) {
    T* w = dialog->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << "no control " << name;
    return w;
  }

  QStringList Rows() {
    QStringList rows;
    auto* list = Child<QListWidget>("lstControls");
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
  }

  // Selects `row` of the bindings list of ship `shipIndex` + 1, presses
  // Customize with `keys` down and waits for the capture to finish.
  void Capture(int shipIndex, int row, const std::vector<int>& keys);
  // The same with a key another control has: the capture dialog once it asks
  // what to do (null if it never asks).
  frmCustomizeControl* CaptureTaken(int shipIndex, int row, int key);

  HeadlessPlatform p;
  Game game;
  std::unique_ptr<frmOptions> dialog;
  std::optional<Launched> launched;

 private:
  void Launch(Game& g) {
    EXPECT_FALSE(launched) << "START launched twice";
    launched = Launched{g.ShipCount, g.ShowFPS, g.HelpKeys, g.GameMode};
  }
};

}  // namespace skirmora
