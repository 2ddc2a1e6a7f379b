#pragma once
// The game's picture shown in its X11 window through MIT-SHM on a connection
// of its own, for when no graphics device draws it.
//
// SDL's own window surface does the same copy, but waits for the X server
// after every frame with a round trip whose reply libxcb reads into memory
// it allocates. Here nothing is read back per frame: two pages of shared
// memory take turns, and after each page is sent the server paints a
// one-pixel pixmap, itself in shared memory, with the page's number. The
// server works in order, so once that pixel shows the number the page has
// been read and may be drawn into again. A frame is then three requests and
// a write to the socket, with no reply, no event and no allocation.
#include <array>
#include <cstdint>
#include <memory>

struct SDL_Surface;
struct SDL_Window;
struct xcb_connection_t;

namespace skirmora {

class X11ShmPresenter {
 public:
  // Null when the window is not on an X server this machine shares memory
  // with, or not in 24-bit true colour at 32 bits a pixel: SDL's own path
  // then shows the picture.
  static std::unique_ptr<X11ShmPresenter> Open(SDL_Window* window);
  ~X11ShmPresenter();
  X11ShmPresenter(const X11ShmPresenter&) = delete;
  X11ShmPresenter& operator=(const X11ShmPresenter&) = delete;

  // The page to draw the next picture into, `width` × `height` pixels in
  // SDL's RGB888, black where nothing was ever drawn. Waits, if it must,
  // until the server has read the page; makes the pages afresh when the size
  // changes. Null when the server cannot be reached any more.
  SDL_Surface* NextPage(int width, int height);
  // Sends the page NextPage gave; false when the server cannot be reached.
  bool Show();

 private:
  struct Segment {
    uint32_t Seg = 0;  // the server's name for it
    int Id = -1;
    uint8_t* Memory = nullptr;
    size_t Bytes = 0;
  };
  X11ShmPresenter() = default;
  bool MakeSegment(Segment& segment, size_t bytes, bool serverWrites);
  void FreeSegment(Segment& segment);
  void FreePages();
  bool WaitUntilRead(uint32_t serial);

  xcb_connection_t* c_ = nullptr;
  uint32_t window_ = 0;
  uint8_t depth_ = 0;
  uint32_t windowGc_ = 0;
  Segment fence_;
  uint32_t fencePixmap_ = 0;
  uint32_t fenceGc_ = 0;
  struct Page {
    Segment Memory;
    SDL_Surface* Surface = nullptr;
    uint32_t Serial = 0;  // the number painted after it was last sent
  };
  std::array<Page, 2> pages_;
  int width_ = 0;
  int height_ = 0;
  size_t current_ = 0;
  uint32_t serial_ = 0;
};

}  // namespace skirmora
