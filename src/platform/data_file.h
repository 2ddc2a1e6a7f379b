#pragma once
// The one way the game reads a file of its Data folder: whole, into memory,
// after checking that it is a regular file of a size fit for its kind.
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skirmora {

// The largest picture the game asks for, the 2400 × 120 explosion strip, takes
// 1.1 MB as a 32-bit bitmap; this leaves room for one drawn at four times that
// on each side, with its headers and palette.
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{32} << 20;
// The generated sounds are under 200 KB; 16 MiB is over a minute and a half
// of 16-bit stereo at 44.1 kHz.
inline constexpr std::size_t kMaxSoundFileBytes = std::size_t{16} << 20;
// The generated music is 22 KB; MIDI files of hours are far smaller than this.
inline constexpr std::size_t kMaxMusicFileBytes = std::size_t{8} << 20;

// The bytes of the file at `path`. Throws PlatformError starting with the path
// when it cannot be opened or read, is not a regular file (a folder, a named
// pipe, a device) or holds more than `maxBytes`. `what` names the kind of file
// in the message ("picture file", "sound file", "music file"). A named pipe is
// refused at once, never waited on.
std::vector<uint8_t> ReadDataFile(const std::string& path, const std::string& what, std::size_t maxBytes);

// What a file that is not a regular one is, for a message: "a folder", "a
// named pipe", "a device", "a socket".
const char* KindOfFile(mode_t mode);

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace skirmora
