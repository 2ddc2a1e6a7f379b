/*
 * Makes named labels at fixed places and opens a dialog in the middle of the primary screen.
 */
#include "input/dialog_layout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace skirmora {

QLabel* MakeLabel(QWidget* parent, const char* name, QRect place, const QString& text, bool sizedToText) {
  auto* label = Make<QLabel>(parent, name, place, text);
  if (sizedToText) label->adjustSize();
  return label;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect place, const QString& text, const QFont& font,
                  bool sizedToText) {
  // Left unfitted here: adjustSize measures in the label's current font, so fitting has to wait
  // until `font` is set.
  auto* label = MakeLabel(parent, name, place, text, false);
  label->setFont(font);
  if (sizedToText) label->adjustSize();
  return label;
}

void ShowCentred(QWidget& dialog) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    dialog.move(screen->geometry().center() - dialog.rect().center());
  }
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
}

}  // namespace skirmora
