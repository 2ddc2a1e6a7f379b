#pragma once
// What every dialog of the game shares: a layout in twips, 15 to the pixel,
// with fonts given in points at 96 dots per inch (both go to pixels so the
// layout keeps its proportions whatever the screen's resolution), named
// controls, and the opening in the middle of the screen.
#include <QFont>
#include <QFontDatabase>
#include <QRect>
#include <QString>
#include <QWidget>
#include <utility>

#include "state/rounding.h"

class QLabel;

namespace skirmora {

inline int Px(int twips) { return ToInt32(twips / 15.0); }

inline QRect TwipRect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

enum FontStyle : unsigned { kRegular = 0, kBold = 1, kItalic = 2 };

// `family` by name (fontconfig substitutes a metric-compatible face for a
// missing one), or `fallback` where even that would find nothing close.
inline QFont NamedFont(const QString& family, double points, unsigned style = kRegular,
                       const QString& fallback = QString()) {
  QFont f(!fallback.isEmpty() && !QFontDatabase::hasFamily(family) ? fallback : family);
  f.setPixelSize(ToInt32(points * 96 / 72));
  f.setBold((style & kBold) != 0);
  f.setItalic((style & kItalic) != 0);
  return f;
}

// The font of controls that have none of their own.
inline QFont DialogFont() {
  return NamedFont(QStringLiteral("MS Sans Serif"), 8.25, kRegular, QStringLiteral("Arial"));
}

// Creates a control with its name, place and size.
template <class W, class... Args>
W* Make(QWidget* parent, const char* name, QRect place, Args&&... args) {
  auto* w = new W(std::forward<Args>(args)..., parent);
  w->setObjectName(QString::fromUtf8(name));
  w->setGeometry(place);
  return w;
}

// A label at its place, in its container's font or in `font`; `sizedToText`
// then fits it to its text in that font.
QLabel* MakeLabel(QWidget* parent, const char* name, QRect place, const QString& text, bool sizedToText);
QLabel* MakeLabel(QWidget* parent, const char* name, QRect place, const QString& text, const QFont& font,
                  bool sizedToText);

// Shows a dialog in the middle of the primary screen, in front, with the
// keyboard (there may be no window manager to give it).
void ShowCentred(QWidget& dialog);

}  // namespace skirmora
