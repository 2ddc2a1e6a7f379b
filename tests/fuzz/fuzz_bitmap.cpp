// Any bytes in a picture file end in a surface of the requested size or a
// PlatformError, never in a crash, a read out of bounds or a huge
// allocation. The bytes go through a real file and the game's own reader,
// so the reading is fuzzed with the decoding.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bitmap.h"
#include "platform/errors.h"

namespace {

// The sizes the game asks for, so scaling up and down is exercised too.
constexpr int32_t kSizes[][2] = {{32, 32}, {7, 40}, {11, 40}, {400, 15}, {3, 3}, {128, 128}, {1, 1}};

// One file in memory for the whole run, rewritten for every input and
// opened by its /proc path, so nothing is left on disk.
int ScratchDescriptor() {
  static const int fd = ::memfd_create("fuzz.bmp", MFD_CLOEXEC);
  if (fd < 0) __builtin_trap();
  return fd;
}

const std::string& ScratchFile() {
  static const std::string path = "/proc/self/fd/" + std::to_string(ScratchDescriptor());
  return path;
}

void WriteScratch(const uint8_t* data, size_t size) {
  const int fd = ScratchDescriptor();
  if (::ftruncate(fd, 0) != 0) __builtin_trap();
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) __builtin_trap();
    done += static_cast<size_t>(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file's length picks the size asked for, so every input is a plain
  // bitmap file and the seeds are real ones.
  const auto& wh = kSizes[size % std::size(kSizes)];
  WriteScratch(data, size);
  try {
    auto surface = skirmora::LoadBitmapFile(ScratchFile(), wh[0], wh[1]);
    if (surface->Width() != wh[0] || surface->Height() != wh[1]) __builtin_trap();
  } catch (const skirmora::PlatformError&) {
  }
  return 0;
}
