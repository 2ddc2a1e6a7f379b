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
  Q_OBJECT

 public:
  using QGroupBox::QGroupBox;

  // Widens the frame to the right as far as its whole caption needs, in the
  // font it has now: a substitute font can be wider than the one the layout
  // was made for.
  void FitCaption();
  // Where the caption is drawn; cut to the frame's width.
  QRect CaptionRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace skirmora
