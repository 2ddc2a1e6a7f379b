// The dialog tests need a QApplication for their whole run; listing the tests
// (as CTest's discovery does at build time) needs none, nor a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "tests/ui/ui_fixture.h"

namespace skirmora {

HeadlessPlatform::Options ProgramWithPictures(bool withPictures) {
  // One folder per test process: CTest runs several at once.
  static QTemporaryDir root;
  const QString folder = root.path() + (withPictures ? "/with-pictures" : "/without-pictures");
  static const bool made = [&] {
    const QString pictures = root.path() + "/with-pictures/Data/Interface";
    QDir().mkpath(pictures);
    QImage title(420, 65, QImage::Format_RGB32);
    title.fill(Qt::white);
    QImage fun(64, 64, QImage::Format_RGB32);
    fun.fill(Qt::yellow);
    return title.save(pictures + "/Title.png") && fun.save(pictures + "/About.png");
  }();
  EXPECT_TRUE(made);
  HeadlessPlatform::Options o;
  o.ProgramFolder = folder.toStdString();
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
