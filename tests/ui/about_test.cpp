/*
 * Opens the About form from the Options dialog and checks its contents, its fixed frame and the
 * ways it can be closed. Each test clicks the button on Options, finds the form among the
 * top-level windows and works on its widgets by object name. Options must be disabled while the
 * form is up and enabled again once it has gone, so the tests wait for it to vanish before they
 * look.
 */
#include <QLabel>
#include <QPushButton>

#include "ui_fixture.h"

namespace skirmora {
namespace {

class AboutTest : public OptionsTest {
 protected:
  // The click returns with the form still open, so the caller can inspect it. The result is null
  // if no form appeared, and callers assert on that first.
  frmAbout* Open() {
    Child<QPushButton>("cmdAbout")->click();
    return FindTopLevel<frmAbout>();
  }
};

TEST_F(AboutTest, OpensWithItsTextsAndTheOptionsDisabled) {
  // Twice: nothing of the first opening carries over.
  for (int opening = 0; opening < 2; ++opening) {
    frmAbout* about = Open();
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(dialog->isEnabled());
    EXPECT_EQ(about->windowTitle(), "About 'Skirmora'");
    EXPECT_EQ(about->size(), QSize(285, 203));
    // Equal minimum and maximum sizes mean the user cannot resize the form.
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    ExpectCentred(*about);
    EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(about->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    EXPECT_TRUE(about->windowFlags().testFlag(Qt::WindowTitleHint));
    auto text = [&](const char* name) { return about->findChild<QLabel*>(name)->text(); };
    EXPECT_EQ(text("Label1"), "Skirmora");
    EXPECT_EQ(text("Label2"), "Version 2.0.0");
    EXPECT_TRUE(text("Label3").startsWith("Author: ")) << text("Label3").toStdString();
    // The prefix "Author: " is 8 characters long, so a longer text means that something follows
    // it.
    EXPECT_GT(text("Label3").size(), 8);
    EXPECT_EQ(text("Label4"), "Author's e-mail:");
    auto* email = about->findChild<QLabel*>("lblEmail");
    EXPECT_TRUE(email->text().contains('@'));
    EXPECT_LE(email->fontMetrics().horizontalAdvance(email->text()), email->width()) << "the address is cut";
    auto* fun = about->findChild<QLabel*>("imgFun");
    EXPECT_EQ(fun->toolTip(), "Click here to get some fun");
    EXPECT_EQ(fun->pos(), QPoint(16, 16));
    auto* ok = about->findChild<QPushButton*>("cmdOK");
    EXPECT_EQ(about->focusWidget(), ok);
    EXPECT_EQ(ok->geometry(), QRect(192, 176, 89, 23));
    ok->click();
    // The form has to be gone before the next pass, or Open could find this one again.
    ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmAbout>() == nullptr; }));
    EXPECT_TRUE(dialog->isEnabled());
  }
}

TEST_F(AboutTest, EnterAndEscapeCloseItAsOkDoes) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    frmAbout* about = Open();
    ASSERT_NE(about, nullptr);
    // The key goes to whichever widget has the focus, as a real key press would.
    QTest::keyClick(about->focusWidget(), key);
    ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmAbout>() == nullptr; }));
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(launched);
  }
}

TEST_F(AboutTest, OnlyOkClosesIt) {
  frmAbout* about = Open();
  ASSERT_NE(about, nullptr);
  // The form refuses a plain close(), so it stays visible and Options stays disabled.
  about->close();
  EXPECT_TRUE(about->isVisible());
  EXPECT_FALSE(dialog->isEnabled());
  // Clicking the picture does nothing.
  QTest::mouseClick(about->findChild<QLabel*>("imgFun"), Qt::LeftButton);
  EXPECT_TRUE(about->isVisible());
  about->findChild<QPushButton*>("cmdOK")->click();
  ASSERT_TRUE(WaitFor([&] { return FindTopLevel<frmAbout>() == nullptr; }));
  EXPECT_TRUE(dialog->isEnabled());
}

}  // namespace
}  // namespace skirmora
