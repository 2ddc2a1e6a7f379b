#pragma once
// Windows bitmap files (.bmp) read into surfaces.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/surface.h"

namespace skirmora {

// Decodes the bytes of a bitmap file into a surface of exactly width × height,
// scaling a picture of another size to it. Uncompressed 1-, 4-, 8-bit palette,
// 16-, 24- and 32-bit pictures are read, bottom-up or top-down. Anything else,
// or a damaged file, throws PlatformError whose message starts with `name`.
std::unique_ptr<Surface> DecodeBitmap(std::span<const uint8_t> bytes, const std::string& name, int32_t width,
                                      int32_t height);

// Reads the file at `path` and decodes it as above.
std::unique_ptr<Surface> LoadBitmapFile(const std::string& path, int32_t width, int32_t height);

}  // namespace skirmora
