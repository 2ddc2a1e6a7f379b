#include "platform/sdl/x11_shm_presenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace skirmora {
namespace {

constexpr uint32_t kSerialMask = 0xFFFFFF;  // what a 24-bit pixel holds of a page's number

// Whether the fence shows `serial` or a later number (numbers wrap at 24 bits).
bool Reached(uint32_t shown, uint32_t serial) { return ((shown - serial) & kSerialMask) < (kSerialMask + 1) / 2; }

// Whether the window's visual is 24-bit colour stored as 32-bit
// little-endian pixels, which is SDL's RGB888 exactly.
bool HoldsRgb888(const xcb_setup_t* setup, uint8_t depth, xcb_visualid_t visual) {
  if (depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool fourBytes = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
    if (f.data->depth == depth) fourBytes = f.data->bits_per_pixel == 32;
  }
  if (!fourBytes) return false;
  for (auto s = xcb_setup_roots_iterator(setup); s.rem != 0; xcb_screen_next(&s)) {
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem != 0; xcb_depth_next(&d)) {
      if (d.data->depth != depth) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != visual) continue;
        // Direct colour as well: the visual an OpenGL renderer leaves the
        // window with, in which SDL's own path shows pictures just the same.
        const bool rgb =
            v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR || v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
        return rgb && v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
      }
    }
  }
  return false;
}

// Whether a checked request went through; the set-up's requests only.
bool Succeeded(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(c, cookie);
  std::free(error);
  return error == nullptr;
}

}  // namespace

std::unique_ptr<X11ShmPresenter> X11ShmPresenter::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
  std::unique_ptr<X11ShmPresenter> p(new X11ShmPresenter());
  // The server SDL talks to, as SDL found it: $DISPLAY.
  p->c_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(p->c_) != 0) return nullptr;
  xcb_connection_t* c = p->c_;
  p->window_ = static_cast<uint32_t>(info.info.x11.window);

  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (shm == nullptr || shm->present == 0) return nullptr;
  xcb_shm_query_version_reply_t* version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
  const bool sharedPixmaps = version != nullptr && version->shared_pixmaps != 0;
  std::free(version);
  if (!sharedPixmaps) return nullptr;

  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, p->window_), nullptr);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, p->window_), nullptr);
  const bool rgb888 = geometry != nullptr && attributes != nullptr &&
                      HoldsRgb888(xcb_get_setup(c), geometry->depth, attributes->visual);
  if (geometry != nullptr) p->depth_ = geometry->depth;
  std::free(geometry);
  std::free(attributes);
  if (!rgb888) return nullptr;

  // No exposure events: nothing is ever read back from this connection.
  const uint32_t noExposures = 0;
  p->windowGc_ = xcb_generate_id(c);
  if (!Succeeded(c, xcb_create_gc_checked(c, p->windowGc_, p->window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures))) {
    p->windowGc_ = 0;
    return nullptr;
  }
  // The fence: one pixel of the server's, in memory this process reads. A
  // server on another machine, or one that may not map our memory, fails here.
  if (!p->MakeSegment(p->fence_, 64, true)) return nullptr;
  p->fencePixmap_ = xcb_generate_id(c);
  if (!Succeeded(c, xcb_shm_create_pixmap_checked(c, p->fencePixmap_, p->window_, 1, 1, p->depth_, p->fence_.Seg, 0))) {
    p->fencePixmap_ = 0;
    return nullptr;
  }
  p->fenceGc_ = xcb_generate_id(c);
  const uint32_t fenceValues[] = {0, 0};  // foreground, graphics exposures
  if (!Succeeded(c, xcb_create_gc_checked(c, p->fenceGc_, p->fencePixmap_,
                                          XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, fenceValues))) {
    p->fenceGc_ = 0;
    return nullptr;
  }
  return p;
}

X11ShmPresenter::~X11ShmPresenter() {
  if (c_ == nullptr) return;
  FreePages();
  if (xcb_connection_has_error(c_) == 0) {
    if (fenceGc_ != 0) xcb_free_gc(c_, fenceGc_);
    if (fencePixmap_ != 0) xcb_free_pixmap(c_, fencePixmap_);
    if (windowGc_ != 0) xcb_free_gc(c_, windowGc_);
  }
  FreeSegment(fence_);
  xcb_disconnect(c_);
}

bool X11ShmPresenter::MakeSegment(Segment& segment, size_t bytes, bool serverWrites) {
  segment.Id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment.Id < 0) return false;
  void* at = shmat(segment.Id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    shmctl(segment.Id, IPC_RMID, nullptr);
    segment.Id = -1;
    return false;
  }
  segment.Memory = static_cast<uint8_t*>(at);
  segment.Bytes = bytes;
  segment.Seg = xcb_generate_id(c_);
  const bool attached =
      Succeeded(c_, xcb_shm_attach_checked(c_, segment.Seg, static_cast<uint32_t>(segment.Id), serverWrites ? 0 : 1));
  // Both sides have it mapped now (or the server never will): marked for
  // removal, it goes when the last of them lets go, even if this process dies.
  shmctl(segment.Id, IPC_RMID, nullptr);
  if (!attached) {
    segment.Seg = 0;
    FreeSegment(segment);
    return false;
  }
  return true;
}

void X11ShmPresenter::FreeSegment(Segment& segment) {
  if (segment.Seg != 0 && xcb_connection_has_error(c_) == 0) xcb_shm_detach(c_, segment.Seg);
  if (segment.Memory != nullptr) shmdt(segment.Memory);
  segment = Segment{};
}

void X11ShmPresenter::FreePages() {
  for (Page& page : pages_) {
    // The server may still be reading a page it was sent.
    if (page.Serial != 0) WaitUntilRead(page.Serial);
    if (page.Surface != nullptr) SDL_FreeSurface(page.Surface);
    FreeSegment(page.Memory);
    page = Page{};
  }
  width_ = 0;
  height_ = 0;
}

bool X11ShmPresenter::WaitUntilRead(uint32_t serial) {
  auto* fence = reinterpret_cast<uint32_t*>(fence_.Memory);
  const auto shown = [&] { return std::atomic_ref<uint32_t>(*fence).load(std::memory_order_acquire); };
  // At 75 frames a second a page was sent a whole frame ago, so this is
  // nearly always true at once; a busy server gets a while, in short naps.
  constexpr int kNaps = 4000;
  for (int nap = 0; nap < kNaps; ++nap) {
    if (Reached(shown() & kSerialMask, serial)) return true;
    if (xcb_connection_has_error(c_) != 0) return false;
    const timespec brief{0, 50'000};
    nanosleep(&brief, nullptr);
  }
  // 200 ms and still not painted: ask the server itself before going on.
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
  const bool answered = reply != nullptr;
  std::free(reply);
  return answered;
}

SDL_Surface* X11ShmPresenter::NextPage(int width, int height) {
  if (xcb_connection_has_error(c_) != 0 || width <= 0 || height <= 0) return nullptr;
  if (width != width_ || height != height_) {
    FreePages();
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    for (Page& page : pages_) {
      if (!MakeSegment(page.Memory, bytes, false)) return nullptr;
      page.Surface =
          SDL_CreateRGBSurfaceWithFormatFrom(page.Memory.Memory, width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
      if (page.Surface == nullptr) return nullptr;
    }
    width_ = width;
    height_ = height;
    current_ = 0;
  }
  Page& page = pages_[current_];
  if (page.Serial != 0 && !WaitUntilRead(page.Serial)) return nullptr;
  return page.Surface;
}

bool X11ShmPresenter::Show() {
  Page& page = pages_[current_];
  if (page.Surface == nullptr) return false;
  const auto w = static_cast<uint16_t>(width_);
  const auto h = static_cast<uint16_t>(height_);
  xcb_shm_put_image(c_, window_, windowGc_, w, h, 0, 0, w, h, 0, 0, depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                    page.Memory.Seg, 0);
  // Never 0, which marks a page not yet sent.
  serial_ = (serial_ % kSerialMask) + 1;
  xcb_change_gc(c_, fenceGc_, XCB_GC_FOREGROUND, &serial_);
  const xcb_rectangle_t pixel{0, 0, 1, 1};
  xcb_poly_fill_rectangle(c_, fencePixmap_, fenceGc_, 1, &pixel);
  page.Serial = serial_;
  current_ = 1 - current_;
  return xcb_flush(c_) > 0;
}

}  // namespace skirmora
