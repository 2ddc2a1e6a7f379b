/*
 * Writes a game's recording to disk from a second thread, and names, recognises and thins the
 * files in its folder. Write copies bytes into a ring of slots under mutex_; Run, on the writer
 * thread, takes them out oldest first and puts them in the file after the head. Open, WriteAll and
 * Stop run on that thread, which alone uses fd_. The slot counts and the flags are shared by both
 * threads and guarded by mutex_. Close sets closing_ and joins, so the thread has finished with
 * the file when it returns.
 */
#include "record/recording_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

namespace skirmora::record {
namespace {

constexpr std::string_view kExtension = ".skr";
// "2027-01-02_09-30-12": where each digit goes.
constexpr std::string_view kStampShape = "0000-00-00_00-00-00";

bool Digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A recording's place among the others: its time, then its "-N" (none is 1).
struct Age {
  std::string_view Stamp;
  uint64_t Number = 1;
  // The stamp has a fixed width with leading zeros, so comparing it as text compares times. The
  // number is compared as a number, since text would put "-10" before "-2".
  bool operator<(const Age& o) const { return Stamp != o.Stamp ? Stamp < o.Stamp : Number < o.Number; }
};

// Expects a name IsRecordingName has accepted, as the lengths below would wrap on a shorter one.
// "2027-01-02_09-30-12-10.skr" gives the stamp "2027-01-02_09-30-12" and the number 10. Stamp is a
// view into the name, which must outlive the result.
Age AgeOf(std::string_view name) {
  Age age{name.substr(0, kStampShape.size())};
  const std::string_view rest = name.substr(kStampShape.size(), name.size() - kStampShape.size() - kExtension.size());
  if (!rest.empty()) {
    age.Number = 0;
    for (const char c : rest.substr(1)) age.Number = age.Number * 10 + static_cast<uint64_t>(c - '0');
  }
  return age;
}

// For n = 2, "2027-01-02_09-30-12.skr" becomes "2027-01-02_09-30-12-2.skr"; the name must end in
// kExtension.
std::string WithNumber(const std::string& name, int n) {
  if (n == 1) return name;
  const std::string stem = name.substr(0, name.size() - kExtension.size());
  return stem + "-" + std::to_string(n) + std::string(kExtension);
}

}  // namespace

std::string RecordingName(const std::tm& local) {
  char stamp[40];
  // A tm counts years from 1900 and months from 0, so 127 and 0 become "2027-01". The padding must
  // agree with kStampShape, or IsRecordingName would not know the name again.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return std::string(stamp) + std::string(kExtension);
}

bool IsRecordingName(std::string_view name) {
  // The length is checked first, so that name[i] stays in range and the subtraction for the rest
  // cannot wrap.
  if (name.size() < kStampShape.size() + kExtension.size() || !name.ends_with(kExtension)) return false;
  for (size_t i = 0; i < kStampShape.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kStampShape[i] == '0' ? !digit : name[i] != kStampShape[i]) return false;
  }
  // At most a dash and six digits may stand here, which keeps the number AgeOf adds up far from
  // overflowing.
  const std::string_view rest = name.substr(kStampShape.size(), name.size() - kStampShape.size() - kExtension.size());
  // Only the names the game gives: "-2" and on, no leading zero.
  return rest.empty() || (rest.size() <= 7 && rest[0] == '-' && Digits(rest.substr(1)) && rest[1] != '0');
}

void KeepNewest(const std::string& folder, size_t keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // An error code of its own: a type check that fails skips this entry, where using ec would end
    // the whole walk.
    std::error_code typeError;
    if (IsRecordingName(name) && it->is_regular_file(typeError)) names.push_back(std::move(name));
  }
  if (names.size() <= keep) return;
  // Views are sorted, not the names: moving names GCC knows to be longer
  // than a short string's buffer made its link-time optimiser warn of
  // overflows on a path that never runs, in every Release build.
  std::vector<std::string_view> oldestFirst(names.begin(), names.end());
  std::sort(oldestFirst.begin(), oldestFirst.end(),
            [](std::string_view a, std::string_view b) { return AgeOf(a) < AgeOf(b); });
  // With 5 names and keep 3, i takes 0 and 1, the two oldest. A removal that fails is passed over
  // and the next one tried.
  for (size_t i = 0; i + keep < oldestFirst.size(); ++i) fs::remove(fs::path(folder) / oldestFirst[i], ec);
}

RecordingFile::RecordingFile(std::string folder, std::string name, std::vector<uint8_t> head, size_t keep)
    : folder_(std::move(folder)), name_(std::move(name)), head_(std::move(head)), keep_(keep) {
  // Started in the body, when every member is initialised, as Run uses them at once.
  thread_ = std::thread([this] { Run(); });
}

RecordingFile::~RecordingFile() {
  // After an earlier Close the thread is no longer joinable and nothing is left to do. Destroying
  // a thread still joinable would end the program.
  if (thread_.joinable()) Close(true);
}

void RecordingFile::Write(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    // Longer input is spread over several slots: 2500 bytes take three, of 1024, 1024 and 452.
    const size_t n = std::min(bytes.size(), kSlotBytes);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_ || overflowed_ || closing_) return;
      if (queued_ == kSlots) {
        // Waiting here would stall the game on the disk; what is lost
        // cannot be made up, so the writer gives the recording up.
        overflowed_ = true;
      } else {
        // The first free slot follows the queued ones round the ring: with first_ 30 and 5 queued
        // it is (30 + 5) % 32 = 3.
        Slot& slot = slots_[(first_ + queued_) % kSlots];
        std::memcpy(slot.Bytes.data(), bytes.data(), n);
        slot.Size = n;
        ++queued_;
      }
    }
    wake_.notify_one();
    bytes = bytes.subspan(n);
  }
}

std::string RecordingFile::Close(bool keep) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    keepFile_ = keep;
  }
  wake_.notify_one();
  // Joined without holding mutex_, which the writer thread needs to empty the ring and finish.
  if (thread_.joinable()) thread_.join();
  const std::lock_guard<std::mutex> lock(mutex_);
  return stopped_ || !keep ? std::string() : path_;
}

bool RecordingFile::Stopped() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  // An overflow counts from the moment Write sees it, before the writer thread has set stopped_.
  return stopped_ || overflowed_;
}

bool RecordingFile::Open() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    std::fprintf(stderr, "skirmora: this game is not recorded: %s: %s\n", folder_.c_str(), ec.message().c_str());
    return false;
  }
  for (int n = 1; n < 100; ++n) {
    const std::string path = (fs::path(folder_) / WithNumber(name_, n)).string();
    // O_EXCL makes the open fail with EEXIST when the name is taken, so an existing recording is
    // never overwritten and the next number is tried. Any other error would meet the next name
    // too, so it ends the search.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      const std::lock_guard<std::mutex> lock(mutex_);
      path_ = path;
      return true;
    }
    if (errno != EEXIST) {
      std::fprintf(stderr, "skirmora: this game is not recorded: %s: %s\n", path.c_str(), std::strerror(errno));
      return false;
    }
  }
  std::fprintf(stderr, "skirmora: this game is not recorded: %s: every name of its second is taken\n", folder_.c_str());
  return false;
}

// write may take only part of the bytes, so the rest is offered again until none are left. On
// failure the recording has already been stopped when this returns false. Call it without holding
// mutex_, as Stop locks it.
bool RecordingFile::WriteAll(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Stop(std::strerror(n < 0 ? errno : ENOSPC));
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

// Callers must not hold mutex_, which is locked below and is not recursive. fd_ may already be -1,
// when closing the file was itself what failed.
void RecordingFile::Stop(const std::string& why) {
  std::fprintf(stderr, "skirmora: the recording stopped: %s: %s\n", path_.c_str(), why.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(path_.c_str());
  const std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
}

void RecordingFile::Run() {
  const bool opened = Open();
  // If the head cannot be written the folder is not thinned, so a recording that fails at its
  // start costs no older one.
  if (!opened) {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  } else if (WriteAll(head_)) {
    // Thinned once the new one is there, so the folder never holds fewer.
    KeepNewest(folder_, keep_);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return queued_ > 0 || closing_ || overflowed_; });
    if (overflowed_ && !stopped_) {
      lock.unlock();
      Stop("the disk took more than " + std::to_string(kSlots) + " seconds to write it");
      lock.lock();
    }
    if (queued_ > 0) {
      // The frame's thread fills only slots past the queued ones: this one
      // stays as it is while it is written.
      const Slot& slot = slots_[first_];
      // After a stop, slots still queued are taken off the ring unwritten, as the file is closed
      // by then.
      const bool write = !stopped_;
      lock.unlock();
      if (write) WriteAll({slot.Bytes.data(), slot.Size});
      lock.lock();
      // The slot is given back only once it is written, or Write could fill it too early. Going
      // round again before looking at closing_ empties the ring first, so Close leaves nothing
      // queued behind.
      first_ = (first_ + 1) % kSlots;
      --queued_;
      continue;
    }
    if (closing_) break;
  }
  const bool keep = keepFile_;
  const bool stopped = stopped_;
  lock.unlock();
  if (stopped) return;
  // A disk that fills up may say so only when the file is closed.
  const int closed = ::close(fd_);
  // Cleared before Stop can run, which would otherwise close the same number twice, perhaps after
  // another thread had been given it for a new file.
  fd_ = -1;
  if (closed != 0) {
    Stop(std::strerror(errno));
    return;
  }
  if (!keep) ::unlink(path_.c_str());
}

}  // namespace skirmora::record
