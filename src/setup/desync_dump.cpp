/*
 * Rebuilds a network game as a scenario from the session's start settings and confirmed masks,
 * then saves its text. WriteOutOfStep takes the frame the session reports, has ConfirmedScenario
 * build the game up to it, and writes the formatted text into StateFolder. Masks become key codes
 * through the start's own bindings, which the scenario also carries, so a replay maps the keys
 * back to the same controls.
 */
#include "setup/desync_dump.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "pilot/level.h"

namespace skirmora {

replay::Scenario ConfirmedScenario(const net::Session& session, uint32_t frames, uint64_t (*pilotSeed)(int32_t)) {
  const net::StartGame& start = session.Start();
  replay::Scenario s;
  s.Ships = start.ShipCount;
  s.HelpKeys = start.HelpKeys;
  const std::span<const net::Masks> controls = session.ConfirmedControls();
  // The key loop below reads controls[f - 1], so the count must not pass the confirmed frames:
  // asked for 100 with 80 confirmed, the scenario gets 80.
  s.Frames = std::min<int64_t>(frames, static_cast<int64_t>(controls.size()));
  for (int32_t ship = 1; ship <= start.ShipCount; ++ship) {
    for (int32_t c = 0; c < net::kNetControls; ++c) {
      s.Bindings.push_back({ship, c, start.Bindings[static_cast<size_t>(ship - 1)][static_cast<size_t>(c)]});
    }
    const uint8_t level = start.Pilots[static_cast<size_t>(ship - 1)];
    if (level != 0) s.Pilots.push_back({ship, kPilotLevels[level - 1u], pilotSeed(ship), 0});
  }
  if (start.RandomCount > 0) {
    s.Random.assign(start.Random.begin(), start.Random.begin() + start.RandomCount);
  } else {
    s.SeedBits = start.SeedBits;
  }
  // The keys the host's bindings give each frame's controls, from the
  // frame they change.
  std::vector<int32_t> last{-1};
  // `last` starts as {-1}, which differs from an empty list, so frame 1 gets an entry even with no
  // key down. After that only changes do: the same keys on frames 1 to 3 and others on 4 give
  // entries for 1 and 4.
  for (int64_t f = 1; f <= s.Frames; ++f) {
    std::vector<int32_t> codes;
    const net::Masks& masks = controls[static_cast<size_t>(f - 1)];
    for (int32_t ship = 1; ship <= start.ShipCount; ++ship) {
      for (int32_t c = 0; c < net::kNetControls; ++c) {
        if ((masks[static_cast<size_t>(ship - 1)] & 1u << c) != 0) {
          codes.push_back(start.Bindings[static_cast<size_t>(ship - 1)][static_cast<size_t>(c)]);
        }
      }
    }
    std::sort(codes.begin(), codes.end());
    // Several controls may share one code. unique drops only neighbours, hence the sort first: 75,
    // 30, 75 becomes 30, 75.
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    if (codes != last) s.Keys.push_back({f, codes});
    last = std::move(codes);
  }
  return s;
}

std::string StateFolder() {
  namespace fs = std::filesystem;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  fs::path folder;
  if (state != nullptr && state[0] == '/') {
    folder = fs::path(state) / "skirmora";
  } else if (home != nullptr && home[0] == '/') {
    folder = fs::path(home) / ".local" / "state" / "skirmora";
  } else {
    folder = fs::temp_directory_path() / "skirmora";
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder.string();
}

std::string WriteOutOfStep(const net::Session& session, uint64_t (*pilotSeed)(int32_t), std::string& error) {
  const uint32_t frame = session.OutOfStepFrame();
  const std::string text = replay::FormatScenario(ConfirmedScenario(session, frame, pilotSeed));
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string who = session.Watching() ? "watcher" : "ship" + std::to_string(session.Ship());
  const std::string path = StateFolder() + "/out-of-step-" + stamp + "-frame" + std::to_string(frame) + "-" + who +
                           "-" + std::to_string(getpid()) + ".scn";
  // With "x" the open fails if the path already exists, so an earlier dump is not overwritten.
  std::FILE* file = std::fopen(path.c_str(), "wx");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    return {};
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first so that the file is closed even after a short write; buffered bytes may
  // also fail only there.
  if (std::fclose(file) != 0 || !written) {
    error = path + ": " + std::strerror(errno != 0 ? errno : EIO);
    std::remove(path.c_str());
    return {};
  }
  return path;
}

}  // namespace skirmora
