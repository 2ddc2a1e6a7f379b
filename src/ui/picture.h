#pragma once
#include <QPixmap>

#include "setup/game.h"

namespace skirmora {

// A picture of the Data/Interface folder beside the program. The dialogs do
// without a missing one: a warning naming the file goes to standard error and
// the result is a null pixmap.
QPixmap LoadInterfacePicture(Game& game, const char* fileName);

}  // namespace skirmora
