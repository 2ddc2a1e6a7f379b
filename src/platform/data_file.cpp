#include "platform/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace skirmora {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& problem) {
  throw PlatformError(path + ": " + problem);
}

std::string TooLarge(const std::string& what, const std::string& size) {
  return "too large for a " + what + " (" + size + ")";
}

}  // namespace

const char* KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "neither a file nor a folder";
}

std::vector<uint8_t> ReadDataFile(const std::string& path, const std::string& what, std::size_t maxBytes) {
  // O_NONBLOCK so that opening a named pipe returns at once instead of waiting
  // for a writer; the type check below then refuses it.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) Fail(path, "cannot open the " + what + " (" + std::strerror(errno) + ")");
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) Fail(path, "cannot read the " + what + " (" + std::strerror(errno) + ")");
  if (!S_ISREG(st.st_mode)) Fail(path, std::string("not a regular file (") + KindOfFile(st.st_mode) + ")");
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size > maxBytes) {
    Fail(path, TooLarge(what, std::to_string(size) + " bytes, at most " + std::to_string(maxBytes)));
  }
  // A regular file reads the same either way; clearing the flag keeps a
  // network file system from answering EAGAIN.
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);

  const auto readSome = [&](uint8_t* into, std::size_t n) {
    for (;;) {
      const ssize_t got = ::read(fd.Get(), into, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) Fail(path, "cannot read the " + what + " (" + std::strerror(errno) + ")");
    }
  };
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t have = 0;
  while (have < bytes.size()) {
    const std::size_t got = readSome(bytes.data() + have, bytes.size() - have);
    if (got == 0) {  // cut short since fstat: read what it holds now
      bytes.resize(have);
      return bytes;
    }
    have += got;
  }
  // Normally the end. More is there when the file grew since fstat, or when
  // it does not tell its size (files under /proc say 0).
  uint8_t block[65536];
  for (;;) {
    const std::size_t got = readSome(block, sizeof block);
    if (got == 0) return bytes;
    if (got > maxBytes - bytes.size()) Fail(path, TooLarge(what, "more than " + std::to_string(maxBytes) + " bytes"));
    bytes.insert(bytes.end(), block, block + got);
  }
}

}  // namespace skirmora
