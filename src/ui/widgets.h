#pragma once
// Controls drawn the way the dialogs' layout expects.
#include <QGroupBox>
#include <QPushButton>

namespace skirmora {

// A push button whose caption wraps onto more lines where it is too wide for
// one, as the tall Customize button needs.
class WrappingButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A frame whose caption sits on its top border line, so controls placed
// 16 pixels down lie inside it.
class FrameBox final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace skirmora
