// The dialog tests need a QApplication for their whole run; listing the tests
// (as CTest's discovery does at build time) needs none, nor a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <memory>

#include "tests/ui/ui_fixture.h"

namespace skirmora {

HeadlessPlatform::Options ProgramWithPictures(bool withPictures) {
  HeadlessPlatform::Options o;
  const QString folder = QDir::tempPath() + (withPictures ? "/skirmora-ui-tests" : "/skirmora-ui-tests-bare");
  o.ProgramFolder = folder.toStdString();
  if (withPictures) {
    QDir().mkpath(folder + "/Data/Interface");
    QImage title(420, 65, QImage::Format_RGB32);
    title.fill(Qt::white);
    title.save(folder + "/Data/Interface/Title.png");
    QImage fun(64, 64, QImage::Format_RGB32);
    fun.fill(Qt::yellow);
    fun.save(folder + "/Data/Interface/About.png");
  } else {
    QDir(folder).removeRecursively();
  }
  return o;
}

}  // namespace skirmora

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says so each time a dialog is raised or sized.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith("This plugin does not support")) return;
  defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> app;
  if (!::testing::GTEST_FLAG(list_tests)) {
    defaultHandler = qInstallMessageHandler(QuietOffscreen);
    app = std::make_unique<QApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
