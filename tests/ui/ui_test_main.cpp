// The dialog tests need a QApplication for their whole run; listing the tests
// (as CTest's discovery does at build time) needs none, nor a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <utility>

#include "ui_fixture.h"

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says so each time a dialog is raised or sized.
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith("This plugin does not support")) return;
  defaultHandler(type, context, message);
}

// The dialog keeps its choices in the settings file: each test starts from
// none, as on a first start, whatever the one before it chose.
class FirstStart final : public ::testing::EmptyTestEventListener {
 public:
  explicit FirstStart(QString config) : config_(std::move(config)) {}
  void OnTestStart(const ::testing::TestInfo&) override { QDir(config_ + "/skirmora").removeRecursively(); }

 private:
  QString config_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<QApplication> app;
  // The player's own settings (a meeting server, say) stay out of the tests:
  // a test that wants settings writes its own.
  QTemporaryDir noSettings;
  if (!::testing::GTEST_FLAG(list_tests)) {
    qputenv("XDG_CONFIG_HOME", noSettings.path().toUtf8());
    ::testing::UnitTest::GetInstance()->listeners().Append(new FirstStart(noSettings.path()));
    defaultHandler = qInstallMessageHandler(QuietOffscreen);
    app = std::make_unique<QApplication>(argc, argv);
  }
  return RUN_ALL_TESTS();
}
