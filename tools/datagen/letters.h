#pragma once
// The game's own lettering: angular capitals built from strokes on a small
// grid, so the logo looks the same on every machine whatever fonts it has.
#include <QPainterPath>
#include <QString>

namespace datagen {

// Outline of `text` (capitals A D G I K L M N O R S, space and '.') with the
// top-left of the first letter at (0, 0). Letters are 6 × `unit` tall; strokes
// are `weight` × `unit` wide; `spacing` × `unit` separates letters.
QPainterPath LetterPath(const QString& text, double unit, double weight, double spacing);

}  // namespace datagen
