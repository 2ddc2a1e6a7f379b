#pragma once
// frmAbout: the game's name, version and author.
#include <QDialog>

class QLabel;
class QPushButton;

namespace skirmora {

class frmAbout final : public QDialog {
  Q_OBJECT

 public:
  // `options` is the dialog to hand control back to on OK. Deletes itself
  // once closed.
  explicit frmAbout(QWidget& options);

  void ShowCentred();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void cmdOK_Click();

  QWidget& options_;
  bool closing_ = false;
  QLabel* imgFun = nullptr;
  QPushButton* cmdOK = nullptr;
};

}  // namespace skirmora
