#pragma once
#include <QString>

namespace datagen {

// Writes sheet.png (enlarged sprites), scenery.png (explosion, background,
// name pictures), turned.png (ships at several headings) and frame.png (a mock 1024 × 768 game frame) into `outDir`,
// from the pictures already written into `dataDir` and `dialogDir`.
void WritePreview(const QString& dataDir, const QString& dialogDir, const QString& outDir);

}  // namespace datagen
