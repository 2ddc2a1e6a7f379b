#include "platform/sdl/sdl_platform.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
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
#include "platform/letterbox.h"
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
    if ((flags & DDSCL_NORMAL) == 0) return;
    // The normal level, with no display mode of its own, is DirectDraw's
    // play in a window. Once the display mode is given back it only says
    // the desktop is back.
    if (restored_) {
      p_.LeaveDisplay();
    } else {
      p_.EnterWindow();
    }
  }
  void SetDisplayMode(int32_t w, int32_t h, int32_t bpp, int32_t, int32_t) override {
    if (w != kWidth || h != kHeight || bpp != 32) {
      throw PlatformError("SetDisplayMode: only 1024×768 at 32 bits per pixel is offered");
    }
    p_.EnterFullScreen();
  }
  void RestoreDisplayMode() override {
    restored_ = true;
    p_.LeaveDisplay();
  }
  std::unique_ptr<Surface> CreateSurface(const SurfaceDesc& desc) override { return MakeSurface(desc, p_, p_); }
  std::unique_ptr<Surface> CreateSurfaceFromFile(const std::string& path, const SurfaceDesc& desc) override {
    return LoadBitmapFile(path, desc.Width, desc.Height);
  }

 private:
  SdlPlatform& p_;
  bool restored_ = false;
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
    p_.HideDisplayKeys(state);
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
    x11_ = std::string_view(SDL_GetCurrentVideoDriver()) == "x11";
    MakeWindow(false);
  }
  return 1;
}

void SdlPlatform::MakeWindow(bool ownTaskbarEntry) {
  // Pixels, not points, where the desktop is scaled: the picture is then
  // enlarged by us, sharply, rather than by the compositor.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!ownTaskbarEntry) flags |= SDL_WINDOW_SKIP_TASKBAR;
  window_ = SDL_CreateWindow("Skirmora", 0, 0, kWidth, kHeight, flags);
  if (window_ == nullptr) SdlFail("cannot create the game window");
  windowOwnsTaskbarEntry_ = ownTaskbarEntry;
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
  SDL_ShowCursor(shown_ != Shown::FullScreen && cursorCounter_ >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

void SdlPlatform::EnterFullScreen() { TakeDisplay(Shown::FullScreen); }

void SdlPlatform::EnterWindow() { TakeDisplay(Shown::Window); }

void SdlPlatform::TakeDisplay(Shown how) {
  GameWindow();
  // A window of the player's own belongs in the taskbar, which only a new
  // window can be told; nothing has been drawn into this one yet.
  if (how == Shown::Window && !windowOwnsTaskbarEntry_ && renderer_ == nullptr && shm_ == nullptr && !intoWindow_) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    MakeWindow(true);
  }
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) SdlFail("cannot read the desktop's display mode");
  if (!PlaceWindow(how, desktop.w, desktop.h))
    SdlFail(how == Shown::Window ? "cannot leave full screen" : "cannot go full screen");
  monitorAt75_ = desktop.refresh_rate == 75;
  shown_ = how;
  if (renderer_ == nullptr && shm_ == nullptr && !intoWindow_) CreateRenderer();
  FitRendererTo(how);
  UpdateCursor();
  // The counter's glyphs are rendered on a thread of their own while the
  // game loads and turns its pictures, off the way to the first frame.
  if (!glyphs_ && !glyphsMade_.valid()) glyphsMade_ = std::async(std::launch::async, [] { return GlyphText(); });
  scheduleFresh_ = true;
}

bool SdlPlatform::PlaceWindow(Shown how, int desktopW, int desktopH) {
  if (how == Shown::FullScreen) {
    if (shown_ == Shown::Window) {
      SDL_GetWindowPosition(window_, &windowX_, &windowY_);
      SDL_GetWindowSize(window_, &windowW_, &windowH_);
    }
    // Only on X11 may a window place and size itself over the whole desktop
    // (with or without a window manager); elsewhere (Wayland) the window
    // system puts it there when SDL asks.
    if (!x11_) return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    // A desktop-sized borderless window with the picture scaled to fit: no
    // real mode change, so it works on any monitor and without a window manager.
    SDL_SetWindowResizable(window_, SDL_FALSE);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, 0, 0);
    SDL_SetWindowSize(window_, desktopW, desktopH);
    return true;
  }
  if (windowW_ == 0) {
    // As large as whole factors allow on the desktop, leaving room for the
    // frame and title a window manager puts around it; centred.
    constexpr int kFrameRoom = 48;
    SDL_Rect usable{0, 0, desktopW, desktopH};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, desktopW, desktopH};
    const PicturePlace fit = PlacePicture(usable.w, usable.h - kFrameRoom, kWidth, kHeight, true);
    windowW_ = std::max(fit.W, kWidth / 4);
    windowH_ = std::max(fit.H, kHeight / 4);
    windowX_ = usable.x + (usable.w - windowW_) / 2;
    windowY_ = usable.y + (usable.h - windowH_) / 2;
  }
  if (!x11_ && SDL_SetWindowFullscreen(window_, 0) != 0) return false;
  SDL_SetWindowBordered(window_, SDL_TRUE);
  SDL_SetWindowResizable(window_, SDL_TRUE);
  SDL_SetWindowMinimumSize(window_, kWidth / 4, kHeight / 4);
  SDL_SetWindowSize(window_, windowW_, windowH_);
  SDL_SetWindowPosition(window_, windowX_, windowY_);
  return true;
}

void SdlPlatform::SwitchDisplay() {
  if (shown_ == Shown::Nothing || window_ == nullptr) return;
  const Shown next = shown_ == Shown::Window ? Shown::FullScreen : Shown::Window;
  SDL_DisplayMode desktop;
  // A switch the window system refuses leaves the game as it was.
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || !PlaceWindow(next, desktop.w, desktop.h)) return;
  shown_ = next;
  FitRendererTo(next);
  UpdateCursor();
  barsStale_ = true;
}

void SdlPlatform::LeaveDisplay() {
  if (shown_ == Shown::Nothing) return;
  shown_ = Shown::Nothing;
  if (window_ != nullptr) SDL_HideWindow(window_);
  UpdateCursor();
}

void SdlPlatform::CreateRenderer() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  const Uint32 vsync = monitorAt75_ ? SDL_RENDERER_PRESENTVSYNC : 0;
  // Without a graphics device OpenGL could only be drawn by the processor:
  // do not even pay for setting it up. But only X11 takes a picture from
  // the processor directly; elsewhere (Wayland) SDL has no window surface
  // of its own, and OpenGL on the processor is the way to the screen.
  if (HasGraphicsDevice() || !x11_) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync);
  }
  if (renderer_ != nullptr && x11_ && IsSoftwareRasterizer(renderer_)) {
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
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
  if (texture_ == nullptr) SdlFail("cannot make the game's picture texture");
  textureNearest_ = false;
}

void SdlPlatform::FitRendererTo(Shown how) {
  if (renderer_ == nullptr) return;
  if (how == Shown::FullScreen) {
    SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);  // letterboxed to any screen shape
    if (textureNearest_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    textureNearest_ = false;
  } else {
    // In a window the picture's place follows the window's size in pixels,
    // frame by frame (see Present).
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
  }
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
      case SDL_KEYDOWN: {
        const auto sc = static_cast<size_t>(e.key.keysym.scancode);
        const uint8_t code = sc < SDL_NUM_SCANCODES ? ScancodeMap()[sc] : 0;
        const bool leftAlt = (e.key.keysym.mod & KMOD_LALT) != 0;
        if (code != 0 && displayKeys_.KeyDown(code, leftAlt, e.key.repeat != 0)) SwitchDisplay();
        break;
      }
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        // The display was reset and took our textures: make them again.
        if (renderer_ != nullptr || intoWindow_ || shm_ != nullptr) {
          DestroyRenderer();
          CreateRenderer();
          FitRendererTo(shown_);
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
  const bool inWindow = shown_ == Shown::Window;
  SDL_Surface* page = nullptr;
  if (shm_ != nullptr) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    page = shm_->NextPage(w, h);
    // The server went away from under the shared pages: SDL's path says
    // what is wrong with it, or shows the picture after all.
    if (page == nullptr) UseWindowSurface();
  }
  if (page != nullptr) {
    // A page is black where the picture never goes from the day it is made,
    // until the picture moves.
    const PicturePlace place = PlacePicture(page->w, page->h, kWidth, kHeight, inWindow);
    DrawPicture(primary, page, place, BarsToClear(place, page->w, page->h));
  } else if (intoWindow_) {
    SDL_Surface* window = SDL_GetWindowSurface(window_);
    if (window == nullptr) return;
    const PicturePlace place = PlacePicture(window->w, window->h, kWidth, kHeight, inWindow);
    DrawPicture(primary, window, place, BarsToClear(place, window->w, window->h));
  } else if (renderer_ != nullptr) {
    SDL_UpdateTexture(texture_, nullptr, primary.Pixels(), kWidth * 4);
    // A graphics device's back buffer holds nothing certain after a swap:
    // the bars are cleared every frame.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (inWindow) {
      int w = 0;
      int h = 0;
      SDL_GetRendererOutputSize(renderer_, &w, &h);
      const PicturePlace place = PlacePicture(w, h, kWidth, kHeight, true);
      const bool nearest = place.Factor >= 1;
      if (nearest != textureNearest_) {
        SDL_SetTextureScaleMode(texture_, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        textureNearest_ = nearest;
      }
      const SDL_Rect to{place.X, place.Y, place.W, place.H};
      SDL_RenderCopy(renderer_, texture_, nullptr, &to);
    } else {
      SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    }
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

bool SdlPlatform::BarsToClear(const PicturePlace& place, int targetW, int targetH) {
  if (barsStale_ || place != lastPlace_ || targetW != lastW_ || targetH != lastH_) {
    // Shared pages take turns, so each of the two still shows the old bars.
    barsToClear_ = shm_ != nullptr ? 2 : 1;
    barsStale_ = false;
    lastPlace_ = place;
    lastW_ = targetW;
    lastH_ = targetH;
  }
  if (barsToClear_ == 0) return false;
  --barsToClear_;
  return true;
}

void SdlPlatform::DrawPicture(const Surface& primary, SDL_Surface* target, const PicturePlace& place, bool clearBars) {
  if (place.W <= 0 || place.H <= 0) return;
  // The picture covers the same rectangle every frame, so the bars around
  // it stay black once cleared.
  if (clearBars && (place.W != target->w || place.H != target->h)) {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  }
  const auto* from = reinterpret_cast<const uint8_t*>(primary.Pixels());
  if (place.Factor >= 1 && target->format->format == SDL_PIXELFORMAT_RGB888) {
    auto* corner =
        static_cast<uint8_t*>(target->pixels) + static_cast<ptrdiff_t>(place.Y) * target->pitch + place.X * 4;
    EnlargeWhole(primary.Pixels(), kWidth, kHeight, corner, target->pitch, place.Factor);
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
  SDL_Rect to{place.X, place.Y, place.W, place.H};
  if (place.Factor == 0 && target->format->format == SDL_PIXELFORMAT_RGB888) {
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
  shown_ = Shown::Nothing;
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
