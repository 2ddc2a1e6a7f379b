/*
 * Decodes uncompressed Windows bitmaps into a Surface of the size the caller asks for, picking one
 * source pixel for each output pixel without blending. DecodeBitmap works from the outside in:
 * header, dimensions, depth, masks, palette, then the extent of the pixel data. Any problem leaves
 * through Fail as a PlatformError that carries the given name. The pixel reader at the end does no
 * checks of its own and relies on all the earlier ones. LoadBitmapFile only adds reading the file.
 */
#include "platform/bitmap.h"

#include <array>
#include <vector>

#include "platform/data_file.h"
#include "platform/errors.h"

namespace skirmora {
namespace {

// Larger than any picture the game could want, small enough that a lying
// header cannot make us allocate gigabytes.
constexpr int64_t kMaxSide = 16384;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

[[noreturn]] void Fail(const std::string& name, const std::string& problem) {
  throw PlatformError(name + ": " + problem);
}

// The caller must have made sure that four bytes exist at `at`. Widening before the shift keeps a
// high top byte from overflowing a signed int.
uint32_t Read32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Read16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Scales a channel value taken through `mask` to 0..255.
uint32_t Channel(uint32_t value, uint32_t mask) {
  // An empty mask has no lowest set bit, so the loop below would never find its end.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  const uint32_t bits = mask >> shift;
  const uint32_t v = (value & mask) >> shift;
  // Rounds to nearest: the 5-bit value 16 gives (16 * 255 + 15) / 31 = 132, and 31 gives 255. The
  // product is taken in 64 bits because a wide mask would overflow 32.
  return bits == 0xFFu ? v : static_cast<uint32_t>((static_cast<uint64_t>(v) * 255 + bits / 2) / bits);
}

}  // namespace

std::unique_ptr<Surface> DecodeBitmap(std::span<const uint8_t> bytes, const std::string& name, int32_t width,
                                      int32_t height) {
  if (bytes.empty()) Fail(name, "the file is empty");
  if (bytes.size() < 14 + 12) Fail(name, "the file is too short to be a bitmap (truncated header)");
  if (bytes[0] != 'B' || bytes[1] != 'M') Fail(name, "not a Windows bitmap (the file does not start with \"BM\")");
  const uint32_t pixelOffset = Read32(bytes, 10);
  const uint32_t headerSize = Read32(bytes, 14);
  if (headerSize != 12 && headerSize < 40) Fail(name, "unsupported bitmap header size " + std::to_string(headerSize));
  // Added in 64 bits, so a huge header size cannot wrap around and pass. From here on the fixed
  // header fields can be read.
  if (14 + static_cast<uint64_t>(headerSize) > bytes.size()) Fail(name, "truncated bitmap header");

  int64_t w;
  int64_t h;
  uint32_t bpp;
  uint32_t compression = kBiRgb;
  uint32_t paletteCount = 0;
  size_t paletteEntrySize = 4;
  if (headerSize == 12) {  // OS/2 core header
    w = Read16(bytes, 18);
    h = static_cast<int16_t>(Read16(bytes, 20));
    bpp = Read16(bytes, 24);
    paletteEntrySize = 3;
  } else {
    w = static_cast<int32_t>(Read32(bytes, 18));
    h = static_cast<int32_t>(Read32(bytes, 22));
    bpp = Read16(bytes, 28);
    compression = Read32(bytes, 30);
    paletteCount = Read32(bytes, 46);
  }
  // A negative height marks rows stored from the top down. Since h is 64 bits wide, even the
  // lowest 32-bit value can be negated.
  const bool topDown = h < 0;
  if (topDown) h = -h;
  if (w <= 0 || h <= 0) Fail(name, "the bitmap has no pixels (" + std::to_string(w) + "×" + std::to_string(h) + ")");
  if (w > kMaxSide || h > kMaxSide) {
    Fail(name, "absurd bitmap dimensions " + std::to_string(w) + "×" + std::to_string(h));
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    Fail(name, "unsupported bit depth " + std::to_string(bpp));
  }
  uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  // Without masks of its own, a 16-bit bitmap has five bits for each colour and the top bit
  // unused.
  if (bpp == 16) masks[0] = 0x7C00u, masks[1] = 0x03E0u, masks[2] = 0x001Fu;
  if (compression == kBiBitfields && (bpp == 16 || bpp == 32)) {
    const size_t at = 14 + 40;  // masks follow a 40-byte header, or sit inside a larger one
    if (at + 12 > bytes.size()) Fail(name, "truncated colour masks");
    for (int c = 0; c < 3; ++c) masks[c] = Read32(bytes, at + 4 * c);
  } else if (compression != kBiRgb) {
    // Bitfields at a depth other than 16 or 32 end here too.
    Fail(name, "unsupported compression " + std::to_string(compression) + " (only uncompressed bitmaps are read)");
  }

  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    const uint32_t maxColors = 1u << bpp;
    // A count of zero means the full palette, such as 256 colours at 8 bits.
    const uint32_t count = paletteCount == 0 ? maxColors : paletteCount;
    if (count > maxColors) {
      Fail(name, "palette of " + std::to_string(count) + " colours for " + std::to_string(bpp) + "-bit pixels");
    }
    const size_t at = 14 + headerSize;
    if (at + count * paletteEntrySize > bytes.size()) Fail(name, "truncated palette");
    // Sized for every index a pixel can hold, not just the colours in the file. In a 4-bit picture
    // with 10 colours, index 15 gives black instead of reading past the end.
    palette.resize(maxColors, 0);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t e = at + i * paletteEntrySize;
      // Entries are stored blue, green, red. The fourth byte of the longer entries is skipped.
      palette[i] = static_cast<uint32_t>(bytes[e + 2]) << 16 | static_cast<uint32_t>(bytes[e + 1]) << 8 | bytes[e];
    }
  }

  // Rows are padded to a multiple of four bytes: five 24-bit pixels take 15 bytes, so the stride
  // is 16.
  const uint64_t stride = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
  const uint64_t needed = static_cast<uint64_t>(pixelOffset) + stride * static_cast<uint64_t>(h);
  if (pixelOffset < 14 + headerSize) {
    Fail(name, "the pixel data offset " + std::to_string(pixelOffset) + " lies inside the header");
  }
  // Each row must be present with its padding, the last one included.
  if (needed > bytes.size()) {
    Fail(name,
         "truncated pixel data (" + std::to_string(bytes.size()) + " bytes, " + std::to_string(needed) + " needed)");
  }

  auto sourcePixel = [&](int64_t x, int64_t y) -> uint32_t {
    // Bottom-up files store the last row first: in a picture 10 rows high, y 0 is file row 9.
    const int64_t fileRow = topDown ? y : h - 1 - y;
    const uint8_t* row = bytes.data() + pixelOffset + stride * static_cast<uint64_t>(fileRow);
    switch (bpp) {
      // The leftmost pixel sits in the highest bit; in the 4-bit case it is the high half of the
      // byte.
      case 1: return palette[(row[x / 8] >> (7 - x % 8)) & 1u];
      case 4: return palette[(row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xFu];
      case 8: return palette[row[x]];
      case 16: {
        const uint32_t v = static_cast<uint32_t>(row[2 * x] | row[2 * x + 1] << 8);
        return Channel(v, masks[0]) << 16 | Channel(v, masks[1]) << 8 | Channel(v, masks[2]);
      }
      case 24:
        return static_cast<uint32_t>(row[3 * x + 2]) << 16 | static_cast<uint32_t>(row[3 * x + 1]) << 8 | row[3 * x];
      default: {
        const uint32_t v = static_cast<uint32_t>(row[4 * x]) | static_cast<uint32_t>(row[4 * x + 1]) << 8 |
                           static_cast<uint32_t>(row[4 * x + 2]) << 16 | static_cast<uint32_t>(row[4 * x + 3]) << 24;
        return Channel(v, masks[0]) << 16 | Channel(v, masks[1]) << 8 | Channel(v, masks[2]);
      }
    }
  };

  auto surface = std::make_unique<Surface>(width, height);
  uint32_t* out = surface->Pixels();
  for (int32_t y = 0; y < height; ++y) {
    // Rounds down, so sy stays below h: 768 source rows drawn into 384 take row 200 for y 100. The
    // product is 64-bit to avoid overflow.
    const int64_t sy = static_cast<int64_t>(y) * h / height;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t sx = static_cast<int64_t>(x) * w / width;
      out[static_cast<size_t>(y) * width + x] = sourcePixel(sx, sy);
    }
  }
  return surface;
}

std::unique_ptr<Surface> LoadBitmapFile(const std::string& path, int32_t width, int32_t height) {
  // The path doubles as the name shown in decoding errors.
  return DecodeBitmap(ReadDataFile(path, "picture file", kMaxPictureFileBytes), path, width, height);
}

}  // namespace skirmora
