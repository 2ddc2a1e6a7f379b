#pragma once
#include <QPixmap>

namespace skirmora {

// One of the dialogs' pictures built into the program (":/interface/<name>").
// A correct build always has them; should one fail to load anyway, a warning
// goes to standard error and the result is a null pixmap, so the dialog
// shows without it.
QPixmap LoadInterfacePicture(const char* fileName);

}  // namespace skirmora
