/*
 * Turns a bare file name such as Title.png into a Qt resource path and loads it, leaving the null
 * check to the caller.
 */
#include "ui/picture.h"

#include <QString>
#include <cstdio>

namespace skirmora {

QPixmap LoadInterfacePicture(const char* fileName) {
  const QString path = QStringLiteral(":/interface/") + QString::fromUtf8(fileName);
  QPixmap picture;
  if (!picture.load(path)) {
    std::fprintf(stderr, "skirmora: warning: the built-in picture %s is missing\n", path.toUtf8().constData());
  }
  return picture;
}

}  // namespace skirmora
