#include "ui/picture.h"

#include <cstdio>

namespace skirmora {

QPixmap LoadInterfacePicture(Game& game, const char* fileName) {
  const QString path = QString::fromStdString(game.Sys.ProgramFolder()) + "/Data/Interface/" + fileName;
  QPixmap picture;
  if (!picture.load(path)) {
    std::fprintf(stderr, "skirmora: warning: cannot load the picture %s; the dialog shows without it\n",
                 path.toLocal8Bit().constData());
  }
  return picture;
}

}  // namespace skirmora
