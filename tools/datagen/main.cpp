// Draws every picture the game loads from Data/, the dialog pictures (built
// into the program as resources, so kept out of Data) and the application
// icons. Run at build time:
//   skirmora_datagen <data dir> <icon dir (…/icons/hicolor)> <dialog picture dir>
//   skirmora_datagen --preview <data dir> <dialog picture dir> <out dir>   (contact sheets for a look)
#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "bmp_writer.h"
#include "branding.h"
#include "effects.h"
#include "preview.h"
#include "scenery.h"
#include "sprites.h"

namespace {

void WriteAll(const QString& data, const QString& icons, const QString& dialogs) {
  using namespace datagen;
  WriteBmp24(LoadingPicture(), data + "/Loading.bmp");
  WriteBmp24(ExplosionStrip(), data + "/Exp.bmp");
  WriteBmp24(SparkSprite(), data + "/Spark.bmp");
  WriteBmp24(BackgroundTile(), data + "/Background.bmp");
  for (int i = 1; i <= 4; ++i) {
    const QString n = QString::number(i);
    WriteBmp24(ShipSprite(i), data + "/Ships/Ship" + n + ".bmp");
    WriteBmp24(HealthFill(i), data + "/Ships/Ship" + n + "live.bmp");
    WriteBmp24(LaserSprite(i), data + "/Weapons/Laser" + n + ".bmp");
    WriteBmp24(RocketSprite(i), data + "/Weapons/Rocket" + n + ".bmp");
  }
  WriteBmp24(HealthFrame(), data + "/Ships/ShipLiveAll.bmp");
  WritePng(TitlePicture(), dialogs + "/Title.png");
  WritePng(EmblemPicture(64), dialogs + "/About.png");
  WritePng(EmblemPicture(64), icons + "/64x64/apps/skirmora.png");
  WritePng(EmblemPicture(128), icons + "/128x128/apps/skirmora.png");
  WriteText(EmblemSvg(), icons + "/scalable/apps/skirmora.svg");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  try {
    if (args.size() == 5 && args[1] == "--preview") {
      datagen::WritePreview(args[2], args[3], args[4]);
    } else if (args.size() == 4) {
      WriteAll(args[1], args[2], args[3]);
    } else {
      std::fprintf(stderr,
                   "usage: skirmora_datagen <data dir> <icon dir> <dialog picture dir>\n"
                   "       skirmora_datagen --preview <data dir> <dialog picture dir> <out dir>\n");
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skirmora_datagen: %s\n", e.what());
    return 1;
  }
  return 0;
}
