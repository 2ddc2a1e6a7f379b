#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <string_view>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/scancodes.h"
#include "platform/sdl/audio/sdl_audio.h"
#include "platform/sdl/glyph_text.h"
#include "platform/sdl/x11_shm_presenter.h"

namespace skirmora {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 75);

[[noreturn]] void SdlFail(const std::string& what) { throw PlatformError(what + ": " + SDL_GetError()); }

class SdlDirectDraw final : public DirectDraw {
 public:
  explicit SdlDirectDraw(SdlPlatform& p) : p_(p) {}
  void SetCooperativeLevel(WindowHandle, int32_t flags) override {
    if ((flags & DDSCL_NORMAL) != 0) p_.LeaveFullScreen();
  }
  void SetDisplayMode(int32_t w, int32_t h, int32_t bpp, int32_t, int32_t) override {
    if (w != kWidth || h != kHeight || bpp != 32) {
      throw PlatformError("SetDisplayMode: only 1024×768 at 32 bits per pixel is offered");
    }
    p_.EnterFullScreen();
  }
  void RestoreDisplayMode() override { p_.LeaveFullScreen(); }
  std::unique_ptr<Surface> CreateSurface(const SurfaceDesc& desc) override { return MakeSurface(desc, p_, p_); }
  std::unique_ptr<Surface> CreateSurfaceFromFile(const std::string& path, const SurfaceDesc& desc) override {
    return LoadBitmapFile(path, desc.Width, desc.Height);
  }

 private:
  SdlPlatform& p_;
};

bool HasGraphicsDevice() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    (void)entry;
    return true;
  }
  return false;
}

// Whether an OpenGL renderer runs on a software rasteriser such as llvmpipe.
bool IsSoftwareRasterizer(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).rfind("opengl", 0) != 0) {
    return false;
  }
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
  if (name == nullptr) return false;
  const std::string_view renderer_name(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (renderer_name.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

// SDL scancode -> game code, built once from the shared key table.
const std::array<uint8_t, SDL_NUM_SCANCODES>& ScancodeMap() {
  static const auto map = [] {
    std::array<uint8_t, SDL_NUM_SCANCODES> m{};
    for (const auto& row : kKeyCodeTable) m[static_cast<size_t>(row.Sdl)] = row.Code;
    return m;
  }();
  return map;
}

class SdlKeyboard final : public PolledKeyboard {
 public:
  explicit SdlKeyboard(SdlPlatform& p) : p_(p) {}
  void GetDeviceStateKeyboard(KeyStateArray& state) override {
    RequireAcquired();
    const bool close = p_.PumpEvents();
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    const auto& map = ScancodeMap();
    state.fill(0);
    for (int sc = 0; sc < count && sc < SDL_NUM_SCANCODES; ++sc) {
      if (keys[sc] != 0 && map[static_cast<size_t>(sc)] != 0) state[map[static_cast<size_t>(sc)]] = 128;
    }
    // A close request from the window manager ends the game as Escape does.
    if (close) state[1] = 128;
  }

 private:
  SdlPlatform& p_;
};

class SdlInput final : public DirectInput {
 public:
  explicit SdlInput(SdlPlatform& p) : p_(p) {}
  std::unique_ptr<DirectInputDevice> CreateDevice(const std::string& guid) override {
    if (guid != "GUID_SysKeyboard") throw PlatformError("CreateDevice: unknown device " + guid);
    return std::make_unique<SdlKeyboard>(p_);
  }

 private:
  SdlPlatform& p_;
};

}  // namespace

namespace {
int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

SdlPlatform::SdlPlatform() : start_(std::chrono::steady_clock::now()) {
  const char* log = std::getenv("SKIRMORA_FLIP_LOG");
  if (log != nullptr && *log != '\0') {
    flipLogPath_ = log;
    // An hour at 75 Hz, written through now so that recording does not grow
    // the resident memory while the game runs.
    flipLog_.assign(75 * 60 * 60, 0);
  }
}

SdlPlatform::~SdlPlatform() {
  RestoreDesktop();
  WriteFlipLog();
}

void SdlPlatform::WriteFlipLog() {
  if (flipLogPath_.empty()) return;
  // Made afresh, never through a symbolic link nor over a file already there:
  // the variable names a file for the measurements, nothing else may be hit.
  const std::string path = flipLogPath_;
  flipLogPath_.clear();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "w");
  if (f == nullptr) {
    std::fprintf(stderr, "skirmora: SKIRMORA_FLIP_LOG: cannot create %s (%s); no flip log written\n", path.c_str(),
                 std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return;
  }
  const auto ns = [](std::chrono::steady_clock::time_point t) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
  };
  std::fprintf(f, "# steady-clock nanoseconds\nplatform %lld\nwindow %lld\nflips %zu\n", ns(start_),
               static_cast<long long>(windowMadeNs_), flipCount_);
  for (size_t i = 0; i < flipCount_; ++i) std::fprintf(f, "%lld\n", static_cast<long long>(flipLog_[i]));
  std::fclose(f);
}

std::unique_ptr<DirectDraw> SdlPlatform::DirectDrawCreate(const std::string&) {
  GameWindow();
  return std::make_unique<SdlDirectDraw>(*this);
}

std::unique_ptr<DirectInput> SdlPlatform::DirectInputCreate() {
  GameWindow();
  return std::make_unique<SdlInput>(*this);
}

std::unique_ptr<DirectSound> SdlPlatform::DirectSoundCreate(const std::string& device) {
  return audio_.DirectSoundCreate(device);
}
std::unique_ptr<DirectMusicLoader> SdlPlatform::DirectMusicLoaderCreate() { return audio_.DirectMusicLoaderCreate(); }
std::unique_ptr<DirectMusicPerformance> SdlPlatform::DirectMusicPerformanceCreate() {
  return audio_.DirectMusicPerformanceCreate();
}

WindowHandle SdlPlatform::GameWindow() {
  if (window_ == nullptr) {
    if (windowMadeNs_ == 0) windowMadeNs_ = SteadyNs();  // START asks for the window first
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) SdlFail("cannot open the display");
    window_ = SDL_CreateWindow("Skirmora", 0, 0, kWidth, kHeight,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR);
    if (window_ == nullptr) SdlFail("cannot create the game window");
  }
  return 1;
}

void SdlPlatform::ShowWindow(WindowHandle, int32_t command) {
  if (window_ == nullptr) return;
  if (command == SW_HIDE) {
    SDL_HideWindow(window_);
    return;
  }
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
  PumpEvents();
}

int32_t SdlPlatform::ShowCursor(bool show) {
  cursorCounter_ += show ? 1 : -1;
  UpdateCursor();
  return cursorCounter_;
}

void SdlPlatform::UpdateCursor() {
  if (window_ == nullptr) return;
  // The full-screen display hides the cursor whatever the counter says.
  SDL_ShowCursor(!fullScreen_ && cursorCounter_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

void SdlPlatform::EnterFullScreen() {
  GameWindow();
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) SdlFail("cannot read the desktop's display mode");
  // A desktop-sized borderless window with the picture scaled to fit: no real
  // mode change, so it works on any monitor and without a window manager.
  SDL_SetWindowPosition(window_, 0, 0);
  SDL_SetWindowSize(window_, desktop.w, desktop.h);
  monitorAt75_ = desktop.refresh_rate == 75;
  fullScreen_ = true;
  if (renderer_ == nullptr) CreateRenderer();
  UpdateCursor();
  // The counter's glyphs are rendered on a thread of their own while the
  // game loads and turns its pictures, off the way to the first frame.
  if (!glyphs_ && !glyphsMade_.valid()) glyphsMade_ = std::async(std::launch::async, [] { return GlyphText(); });
  scheduleFresh_ = true;
}

void SdlPlatform::LeaveFullScreen() {
  if (!fullScreen_) return;
  fullScreen_ = false;
  if (window_ != nullptr) SDL_HideWindow(window_);
  UpdateCursor();
}

void SdlPlatform::CreateRenderer() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  const Uint32 vsync = monitorAt75_ ? SDL_RENDERER_PRESENTVSYNC : 0;
  // Without a graphics device OpenGL could only be drawn by the processor:
  // do not even pay for setting it up.
  if (HasGraphicsDevice()) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
  if (renderer_ != nullptr && IsSoftwareRasterizer(renderer_)) {
    // OpenGL drawn by the processor (a virtual X server, a machine without a
    // graphics driver) presents several times slower and less evenly than
    // drawing straight into the window: take that instead.
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (renderer_ == nullptr) {
    // SDL's software renderer would copy the picture into a texture, clear
    // the window and copy the texture into it every frame; one copy of our
    // own into the memory the X server shows does the same. Shared pages of
    // our own where the server offers them (no wait on the server per
    // frame), else SDL's window surface.
    vsyncPaced_ = false;  // nothing waits for the monitor on this path
    shm_ = X11ShmPresenter::Open(window_);
    if (shm_ == nullptr) UseWindowSurface();
    return;
  }
  SDL_RendererInfo info;
  vsyncPaced_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);  // letterboxed to any screen shape
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (texture_ == nullptr) SdlFail("cannot make the game's picture texture");
}

void SdlPlatform::UseWindowSurface() {
  shm_.reset();
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window_) == nullptr) SdlFail("cannot draw into the game window");
  intoWindow_ = true;
  barsStale_ = true;
}

void SdlPlatform::DestroyRenderer() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (picture_ != nullptr) SDL_FreeSurface(picture_);
  texture_ = nullptr;
  renderer_ = nullptr;
  picture_ = nullptr;
  intoWindow_ = false;
  shm_.reset();
}

bool SdlPlatform::PumpEvents() {
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_QUIT: closeRequested_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
        // The window's pixels are made afresh at the new size.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) barsStale_ = true;
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        // The display was reset and took our textures: make them again.
        if (renderer_ != nullptr || intoWindow_ || shm_ != nullptr) {
          DestroyRenderer();
          CreateRenderer();
        }
        break;
      default: break;
    }
  }
  return closeRequested_;
}

void SdlPlatform::Present(const Surface& primary, bool flipped) {
  // The music loads while the game starts; if it could not, the game ends here saying why.
  audio_.ReportMusicFailure();
  SDL_Surface* page = nullptr;
  if (shm_ != nullptr) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    page = shm_->NextPage(w, h);
    // The server went away from under the shared pages: SDL's path says
    // what is wrong with it, or shows the picture after all.
    if (page == nullptr) UseWindowSurface();
  }
  if (page != nullptr) {
    // A page is black where the picture never goes from the day it is made.
    DrawPicture(primary, page, false);
  } else if (intoWindow_) {
    SDL_Surface* window = SDL_GetWindowSurface(window_);
    if (window == nullptr) return;
    const bool clearBars = barsStale_ || window->w != shownW_ || window->h != shownH_;
    DrawPicture(primary, window, clearBars);
    barsStale_ = false;
    shownW_ = window->w;
    shownH_ = window->h;
  } else if (renderer_ != nullptr) {
    SDL_UpdateTexture(texture_, nullptr, primary.Pixels(), kWidth * 4);
    // A graphics device's back buffer holds nothing certain after a swap:
    // the bars are cleared every frame.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  } else {
    return;
  }
  if (flipped) PaceFrame();
  if (page != nullptr) {
    if (!shm_->Show()) UseWindowSurface();
  } else if (intoWindow_) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_RenderPresent(renderer_);
  }
  if (flipped && flipCount_ < flipLog_.size()) flipLog_[flipCount_++] = SteadyNs();
  if (!flipped) PumpEvents();  // a picture drawn during set-up shows at once
}

void SdlPlatform::DrawPicture(const Surface& primary, SDL_Surface* target, bool clearBars) {
  // The game's picture letterboxed to the target's shape, as SDL's logical
  // size places it.
  SDL_Rect to{0, 0, target->w, target->h};
  const double wide = static_cast<double>(kWidth) / kHeight;
  const double shape = static_cast<double>(target->w) / target->h;
  if (std::fabs(wide - shape) >= 0.0001) {
    if (wide > shape) {
      to.h = static_cast<int>(std::floor(kHeight * (static_cast<double>(target->w) / kWidth)));
      to.y = (target->h - to.h) / 2;
    } else {
      to.w = static_cast<int>(std::floor(kWidth * (static_cast<double>(target->h) / kHeight)));
      to.x = (target->w - to.w) / 2;
    }
  }
  // The picture covers the same rectangle every frame, so the bars around
  // it stay black once cleared.
  if (clearBars && (to.w != target->w || to.h != target->h)) {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  }
  const auto* from = reinterpret_cast<const uint8_t*>(primary.Pixels());
  if (to.w == kWidth && to.h == kHeight && target->format->format == SDL_PIXELFORMAT_RGB888) {
    auto* row = static_cast<uint8_t*>(target->pixels) + static_cast<ptrdiff_t>(to.y) * target->pitch + to.x * 4;
    for (int y = 0; y < kHeight; ++y, row += target->pitch, from += kWidth * 4) std::memcpy(row, from, kWidth * 4);
    return;
  }
  // Scaled or converted: made once, pointed at whichever page is shown now,
  // since a flip swaps the pages' memory.
  if (picture_ == nullptr) {
    picture_ = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(from), kWidth, kHeight, 32, kWidth * 4,
                                                  SDL_PIXELFORMAT_RGB888);
    if (picture_ == nullptr) SdlFail("cannot describe the game's picture to SDL");
  }
  picture_->pixels = const_cast<uint8_t*>(from);
  if (target->format->format == SDL_PIXELFORMAT_RGB888) {
    SDL_SoftStretchLinear(picture_, nullptr, target, &to);
  } else {
    SDL_BlitScaled(picture_, nullptr, target, &to);
  }
}

void SdlPlatform::PaceFrame() {
  if (vsyncPaced_) return;
  // Fixed deadlines 1/75 s apart, so the game runs at 75 frames a second
  // whatever the monitor does; a long stall starts a fresh schedule rather
  // than racing to catch up.
  using Clock = std::chrono::steady_clock;
  const auto now = Clock::now();
  nextFlip_ += kFramePeriod;
  // The first frame also shows at once and the deadlines count from it.
  // Counted from the start of the set-up instead, a set-up a few frames long
  // left the first frames behind, and they raced to catch up.
  if (scheduleFresh_ || now > nextFlip_ + 4 * kFramePeriod) {
    scheduleFresh_ = false;
    nextFlip_ = now;
    return;
  }
  // Asleep until the deadline itself, on the monotonic clock the steady
  // clock reads: an absolute time, so an interrupted sleep resumes towards
  // the same instant and a late wake-up never pushes the next deadline.
  const auto since = nextFlip_.time_since_epoch();
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
  timespec at{};
  at.tv_sec = static_cast<time_t>(whole.count());
  at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole).count());
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

void SdlPlatform::DrawText(Surface& target, int32_t x, int32_t y, std::string_view text, uint32_t color) {
  // The glyphs are rendered once (see EnterFullScreen); every call copies
  // them without allocating.
  if (!glyphs_) {
    if (glyphsMade_.valid()) {
      glyphs_.emplace(glyphsMade_.get());
    } else {
      glyphs_.emplace();
    }
  }
  glyphs_->Draw(target, x, y, text, color);
}

float SdlPlatform::TimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto sinceSecond = now - std::chrono::system_clock::from_time_t(t);
  return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec +
                            std::chrono::duration<double>(sinceSecond).count());
}

float SdlPlatform::SteadySeconds() {
  return std::chrono::duration<float>(std::chrono::steady_clock::now() - start_).count();
}

std::string SdlPlatform::ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) throw PlatformError("cannot find the program's own folder: " + ec.message());
  return exe.parent_path().string();
}

void SdlPlatform::RestoreDesktop() {
  fullScreen_ = false;
  DestroyRenderer();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlPlatform::DoEndProgram(int exitCode) {
  RestoreDesktop();
  WriteFlipLog();
  audio_.Shutdown();
  SDL_Quit();
  std::fflush(nullptr);
  // At once: no window-system events run and no destructors of the still
  // open dialogs, exactly as the game ends.
  std::_Exit(exitCode);
}

void SdlPlatform::DoFatalError(const std::string& message) {
  RestoreDesktop();
  WriteFlipLog();
  audio_.Shutdown();
  std::fprintf(stderr, "skirmora: %s\n", message.c_str());
  std::fflush(stderr);
  const char* quiet = std::getenv("SKIRMORA_NO_MESSAGE_BOX");
  if ((quiet == nullptr || *quiet == '\0') && qApp != nullptr) {
    QMessageBox box(QMessageBox::Critical, "Skirmora", QString::fromStdString(message), QMessageBox::Ok);
    box.exec();
  }
  SDL_Quit();
  std::_Exit(1);
}

}  // namespace skirmora
