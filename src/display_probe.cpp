#include "display_probe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QLibraryInfo>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

namespace skirmora {
namespace {

const char kAdvice[] =
    "start it from a desktop session, or under a virtual X server, "
    "silently: SDL_AUDIODRIVER=dummy xvfb-run -s \"-screen 0 1024x768x24\" ./run";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The value after `-name` or `--name` on the command line, as Qt reads its
// own options; null when absent.
const char* Option(int argc, const char* const* argv, std::string_view name) {
  const char* found = nullptr;
  for (int i = 1; i + 1 < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--")) arg.remove_prefix(1);
    if (arg.starts_with('-') && arg.substr(1) == name) found = argv[++i];
  }
  return found;
}

// The plugins Qt will try, in its order. Qt 6.4 prefers wayland, falling back
// to xcb, whenever WAYLAND_DISPLAY is set at all or the session says wayland;
// QT_QPA_PLATFORM and then -platform replace that list.
std::vector<std::string> QtPlatforms(int argc, const char* const* argv) {
  std::string names =
      std::getenv("WAYLAND_DISPLAY") != nullptr || Env("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb" : "xcb";
  if (!Env("QT_QPA_PLATFORM").empty()) names = Env("QT_QPA_PLATFORM");
  if (const char* option = Option(argc, argv, "platform")) names = option;
  std::vector<std::string> platforms;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    // "xcb:option=value": the plugin's name comes before the first colon.
    std::string name = names.substr(start, std::min(names.find(':', start), end) - start);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!name.empty()) platforms.push_back(name);
    start = end + 1;
  }
  return platforms;
}

// Whether Qt can load a wayland plugin: Debian ships it apart (qt6-wayland),
// and without it Qt goes straight on to xcb.
bool QtHasWaylandPlugin(int argc, const char* const* argv) {
  std::vector<std::filesystem::path> dirs;
  if (const char* option = Option(argc, argv, "platformpluginpath")) dirs.emplace_back(option);
  if (!Env("QT_QPA_PLATFORM_PLUGIN_PATH").empty()) dirs.emplace_back(Env("QT_QPA_PLATFORM_PLUGIN_PATH"));
  const std::string plugin_path = Env("QT_PLUGIN_PATH");
  for (size_t start = 0; start < plugin_path.size();) {
    size_t end = std::min(plugin_path.find(':', start), plugin_path.size());
    if (end > start) dirs.push_back(std::filesystem::path(plugin_path.substr(start, end - start)) / "platforms");
    start = end + 1;
  }
  dirs.push_back(std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms");
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) dirs.push_back(self.parent_path() / "platforms");
  for (const auto& dir : dirs) {
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      if (it->path().filename().string().starts_with("libqwayland")) return true;
    }
  }
  return false;
}

// Connects the way Qt's xcb plugin will; the connection is kept on success.
std::string ProbeX(const char* name, std::shared_ptr<void>& connection) {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(name, &screen);
  const int error = xcb_connection_has_error(c);
  if (error == 0) {
    connection.reset(c, [](void* p) { xcb_disconnect(static_cast<xcb_connection_t*>(p)); });
    return {};
  }
  xcb_disconnect(c);
  switch (error) {
    case XCB_CONN_CLOSED_PARSE_ERR: return "not an X display name (such as :0)";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X server has no such screen";
    case XCB_CONN_ERROR: return "no X server there accepts the connection";
    default: return "the X connection failed (xcb error " + std::to_string(error) + ")";
  }
}

// Connects to the compositor's socket the way libwayland-client will, and
// hangs up at once.
std::string ProbeWayland(const std::string& name) {
  std::string path = name;
  if (!name.starts_with('/')) {
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (runtime.empty()) return "XDG_RUNTIME_DIR is not set, so there is no compositor socket to look for";
    path = runtime + "/" + name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return "the socket path " + path + " is too long";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("no socket: ") + std::strerror(errno);
  const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  const int connect_errno = errno;
  close(fd);
  if (!reached) return "no compositor listens at " + path + " (" + std::strerror(connect_errno) + ")";
  return {};
}

}  // namespace

DisplayProbe ProbeDisplay(int argc, const char* const* argv) {
  DisplayProbe probe;
  // Only displays that were named are reported: a plugin Qt merely tries by
  // default (xcb with no DISPLAY) failing is the "no display" case.
  std::vector<std::string> failures;
  for (const std::string& platform : QtPlatforms(argc, argv)) {
    if (platform == "xcb") {
      const char* option = Option(argc, argv, "display");
      const std::string name = option != nullptr ? option : Env("DISPLAY");
      if (name.empty()) continue;
      const std::string why = ProbeX(name.c_str(), probe.connection);
      if (why.empty()) return probe;
      failures.push_back("the display \"" + name + "\" (" + (option != nullptr ? "-display" : "DISPLAY") + "): " + why);
    } else if (platform.starts_with("wayland")) {
      // A compositor that started us hands over a connected socket.
      if (!Env("WAYLAND_SOCKET").empty()) return probe;
      const char* named = std::getenv("WAYLAND_DISPLAY");
      const std::string name = named != nullptr ? named : "wayland-0";
      std::string why = ProbeWayland(name);
      if (why.empty() && !QtHasWaylandPlugin(argc, argv)) {
        why = "the compositor answers, but this Qt has no Wayland plugin (Debian: qt6-wayland)";
      }
      if (why.empty()) return probe;
      if (named != nullptr && *named != '\0') {
        failures.push_back("the display \"" + name + "\" (WAYLAND_DISPLAY): " + why);
      }
    } else {
      // offscreen, vnc, eglfs and the like: Qt's own business.
      return probe;
    }
  }
  if (failures.empty()) {
    probe.error = std::string("no display: ") + kAdvice;
  } else {
    probe.error = "cannot reach ";
    for (size_t i = 0; i < failures.size(); ++i) probe.error += (i == 0 ? "" : ", nor ") + failures[i];
    probe.error += std::string("; ") + kAdvice;
  }
  return probe;
}

}  // namespace skirmora
