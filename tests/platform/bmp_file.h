/*
 * Turns a BmpSpec into the bytes of a Windows bitmap, writes bytes to disk and provides a folder
 * to hold them. MakeBmp lays out headers, palette and rows with Put16 and Put32, which tests also
 * use to overwrite single header fields afterwards. It does not check the spec, so a test can
 * describe a file that a loader should refuse. A TempDir must outlive every use of the files in
 * it.
 */
#pragma once
// Small Windows bitmap files written by the tests themselves, and a private
// temporary folder to put them in.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace skirmora::testing {

struct BmpSpec {
  int32_t Width = 1;
  int32_t Height = 1;
  int32_t Bpp = 24;  // 8 (palette), 24 or 32
  bool TopDown = false;
  uint32_t Compression = 0;
  // May be left empty for all zeros; otherwise it needs Width times Height entries.
  std::vector<uint32_t> Pixels;   // 0x00RRGGBB, row 0 at the top; for 8 bits, palette indices
  std::vector<uint32_t> Palette;  // 8 bits only
};

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Lowest byte first: 100000 is 0x000186A0 and is stored as A0 86 01 00. The vector must already
// reach past at + 3.
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

inline std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
  const size_t paletteBytes = s.Bpp <= 8 ? s.Palette.size() * 4 : 0;
  // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12, of
  // which 9 are used.
  const size_t stride = ((static_cast<size_t>(s.Width) * s.Bpp + 31) / 32) * 4;
  const size_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> b(offset + stride * s.Height, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, static_cast<uint32_t>(offset));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(s.Width));
  // A negative height marks rows stored from the top down.
  Put32(b, 22, static_cast<uint32_t>(s.TopDown ? -s.Height : s.Height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<uint32_t>(s.Bpp));
  Put32(b, 30, s.Compression);
  Put32(b, 46, static_cast<uint32_t>(s.Bpp <= 8 ? s.Palette.size() : 0));
  for (size_t i = 0; i < s.Palette.size() && s.Bpp <= 8; ++i) Put32(b, 54 + 4 * i, s.Palette[i]);
  for (int32_t y = 0; y < s.Height; ++y) {
    // Bottom-up files store the last row first: with height 2, row 0 goes to file row 1.
    const int32_t fileRow = s.TopDown ? y : s.Height - 1 - y;
    uint8_t* row = b.data() + offset + stride * fileRow;
    for (int32_t x = 0; x < s.Width; ++x) {
      const uint32_t p = s.Pixels.empty() ? 0 : s.Pixels[static_cast<size_t>(y) * s.Width + x];
      if (s.Bpp == 8) {
        row[x] = static_cast<uint8_t>(p);
      } else {
        const int n = s.Bpp / 8;
        row[n * x] = static_cast<uint8_t>(p);
        row[n * x + 1] = static_cast<uint8_t>(p >> 8);
        row[n * x + 2] = static_cast<uint8_t>(p >> 16);
        if (n == 4) row[n * x + 3] = 0xA5;  // unused byte: must be ignored
      }
    }
  }
  return b;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skirmora-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so path_ is taken only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    // The error_code overload does not report failures by throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(path_, ignored);
  }
  // A copy would remove the same folder while the other still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace skirmora::testing
