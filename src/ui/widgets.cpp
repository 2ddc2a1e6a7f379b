/*
 * Paints a button caption that wraps and a frame caption that sits in a gap of the top border. The
 * frame's widening, caption area and border lines all measure the title in the current font with
 * the same margins, so those must change together.
 */
#include "ui/widgets.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

namespace skirmora {

void WrappingButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  option.text.clear();
  // The caption was taken out of the option, so the style draws the bare button and the text goes
  // on once, wrapped.
  painter.drawControl(QStyle::CE_PushButton, option);
  const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), caption,
                       QPalette::ButtonText);
}

namespace {

// The border runs this far before the caption, then a gap; the same after it.
constexpr int kCaptionLeft = 6;
constexpr int kGap = 2;
constexpr int kCaptionMargins = 2 * (kCaptionLeft + kGap);

}  // namespace

void FrameBox::FitCaption() {
  // A title 50 pixels wide needs 50 + 16 = 66: a 60-pixel frame grows to 66, an 80-pixel one keeps
  // its width.
  const int needed = fontMetrics().horizontalAdvance(title()) + kCaptionMargins;
  if (width() < needed) resize(needed, height());
}

QRect FrameBox::CaptionRect() const {
  const QFontMetrics metrics = fontMetrics();
  const int captionWidth = std::min(metrics.horizontalAdvance(title()), width() - kCaptionMargins);
  return QRect(kCaptionLeft + kGap, 0, captionWidth, metrics.height());
}

void FrameBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int line = fontMetrics().height() / 2;
  const QRect caption = CaptionRect();

  painter.setPen(palette().color(QPalette::Mid));
  const int right = width() - 1;
  const int bottom = height() - 1;
  painter.drawLine(0, line, kCaptionLeft, line);
  // QRect::right() is the last pixel inside, hence the + 1: a 50-pixel caption covers 8 to 57 and
  // the line resumes at 60.
  painter.drawLine(caption.right() + kGap + 1, line, right, line);
  painter.drawLine(0, line, 0, bottom);
  painter.drawLine(right, line, right, bottom);
  painter.drawLine(0, bottom, right, bottom);

  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
}

}  // namespace skirmora
