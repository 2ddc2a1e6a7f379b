/*
 * Builds a small fixed-size dialog and hands control back to the options dialog when it is
 * dismissed. Enter and Escape both click OK, so cmdOK_Click is the one path out: it sets closing_,
 * brings the options dialog back and closes. Until closing_ is set, closeEvent turns every close
 * request down.
 */
#include "ui/about.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "input/dialog_layout.h"
#include "ui/picture.h"

namespace skirmora {

frmAbout::frmAbout(QWidget& options)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      options_(options) {
  setObjectName(QStringLiteral("frmAbout"));
  // The dialog must be created with new, and no pointer to it used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("About 'Skirmora'"));
  setFont(DialogFont());
  // Measures are in twips, 15 to a pixel: 4275 by 3045 gives 285 by 203 pixels.
  setFixedSize(Px(4275), Px(3045));

  MakeLabel(this, "Label1", TwipRect(1320, 0, 2355, 600), QStringLiteral("Skirmora"),
            NamedFont(QStringLiteral("Times New Roman"), 26.25, kBold), true);
  // The project's version from CMake, so a new release cannot show an old number.
  MakeLabel(this, "Label2", TwipRect(1320, 720, 930, 195), QStringLiteral("Version " SKIRMORA_VERSION), true);
  MakeLabel(this, "Label3", TwipRect(1320, 1080, 2040, 195), QStringLiteral("Author: The Skirmora team"), true);
  MakeLabel(this, "Label4", TwipRect(1320, 1440, 1065, 195), QStringLiteral("Author's e-mail:"), true);
  // The build's SKIRMORA_MAINTAINER; the default is short enough for the field's 97 pixels.
  auto* email =
      MakeLabel(this, "lblEmail", TwipRect(2520, 1440, 1455, 255), QStringLiteral(SKIRMORA_MAINTAINER_ADDRESS), false);
  email->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  imgFun = Make<QLabel>(this, "imgFun", TwipRect(240, 240, 960, 960));
  imgFun->setToolTip(QStringLiteral("Click here to get some fun"));
  const QPixmap fun = LoadInterfacePicture("About.png");
  // Without the picture the label stays an empty square that still shows its tooltip.
  if (!fun.isNull()) {
    imgFun->setPixmap(fun);
    imgFun->resize(fun.size());
  }

  cmdOK = Make<QPushButton>(this, "cmdOK", TwipRect(2880, 2640, 1335, 345), QStringLiteral("OK"));
  cmdOK->setDefault(true);
  connect(cmdOK, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);
  cmdOK->setFocus(Qt::TabFocusReason);
}

void frmAbout::ShowCentred() {
  // The qualified name reaches the free function; plain ShowCentred would find this member, which
  // takes no argument.
  skirmora::ShowCentred(*this);
  cmdOK->setFocus(Qt::TabFocusReason);
}

void frmAbout::cmdOK_Click() {
  if (closing_) return;
  // Set before close(), since closeEvent refuses while it is false; it also makes a second click
  // do nothing.
  closing_ = true;
  options_.setEnabled(true);
  options_.show();
  options_.raise();
  options_.activateWindow();
  close();
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    cmdOK->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Escape: OK is the cancel button too.
void frmAbout::reject() { cmdOK->click(); }

void frmAbout::closeEvent(QCloseEvent* event) {
  // No control box: OK is the only way out.
  if (!closing_) {
    event->ignore();
    return;
  }
  // QDialog::closeEvent is not called: it would call reject(), which clicks OK again.
  event->accept();
}

}  // namespace skirmora
