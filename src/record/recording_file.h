#pragma once
// A recording's file, written while its game is played by a thread of its
// own: the frame's thread hands each sealed block over through a fixed ring
// and never waits for the disk, nor allocates. Whatever goes wrong with the
// file (a folder that cannot be made or written, a full disk, a disk so slow
// the ring fills) stops the recording with one line on standard error and
// removes what it had written, which could not be played anyway; the game
// goes on as if nothing had happened.
//
// The game's recordings sit in one folder, named by the local date and time
// their game began ("2027-01-02_09-30-12.skr", a "-2" before the ".skr" for
// a second one begun in the same second); the folder keeps the newest few.
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace skirmora::record {

// The name of a recording of a game begun at this local time.
std::string RecordingName(const std::tm& local);
// Whether a file's name is one RecordingName gives (with or without "-N").
bool IsRecordingName(std::string_view name);
// Removes all but the `keep` newest recordings of `folder`, newest by the
// time in their names; no other file is touched.
void KeepNewest(const std::string& folder, size_t keep);

class RecordingFile {
 public:
  // Room for a block of four ships with every mask changing every frame,
  // and the end after it.
  static constexpr size_t kSlotBytes = 1024;
  // Blocks come once a second: a disk may stall for this many seconds
  // before the recording gives up on it.
  static constexpr size_t kSlots = 32;

  // Starts the thread, which makes `folder` (and its parents), creates the
  // file `name` in it (or the next free "-N" name), writes `head` and then
  // thins the folder to the newest `keep` recordings.
  RecordingFile(std::string folder, std::string name, std::vector<uint8_t> head, size_t keep);
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;
  // Closes as Close(true) would.
  ~RecordingFile();

  // Queues bytes to follow those queued before; returns at once. Nothing
  // more is written once the recording has stopped.
  void Write(std::span<const uint8_t> bytes);

  // Waits for everything queued to be written, then closes the file (with
  // `keep` false, removes it) and ends the thread. Returns the file's path,
  // or empty if the recording stopped or was not kept.
  std::string Close(bool keep = true);

  // Whether the recording has stopped; the reason is already printed.
  bool Stopped() const;

 private:
  struct Slot {
    size_t Size = 0;
    std::array<uint8_t, kSlotBytes> Bytes{};
  };

  void Run();
  bool Open();
  bool WriteAll(std::span<const uint8_t> bytes);
  void Stop(const std::string& why);

  const std::string folder_;
  const std::string name_;
  const std::vector<uint8_t> head_;
  const size_t keep_;
  std::string path_;  // the writer thread's until it ends
  int fd_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::array<Slot, kSlots> slots_{};
  size_t first_ = 0;  // the oldest queued slot
  size_t queued_ = 0;
  bool closing_ = false;
  bool keepFile_ = true;
  bool stopped_ = false;
  bool overflowed_ = false;  // set by the frame's thread, reported by the writer
  std::thread thread_;
};

}  // namespace skirmora::record
