#pragma once
// The DirectDraw object: display mode, cooperative level and surface creation.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/surface.h"
#include "platform/window.h"

namespace skirmora {

class DirectDraw {
 public:
  virtual ~DirectDraw() = default;
  virtual void SetCooperativeLevel(WindowHandle window, int32_t flags) = 0;
  virtual void SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t refreshRate,
                              int32_t flags) = 0;
  virtual void RestoreDisplayMode() = 0;
  // Caps 536 with one back buffer: the visible surface and its attached back
  // buffer. Caps 64: an off-screen surface of the described size, all zero.
  virtual std::unique_ptr<Surface> CreateSurface(const SurfaceDesc& desc) = 0;
  // A Windows bitmap file in a surface of exactly the described size; a
  // missing, unreadable or damaged file throws PlatformError naming it.
  virtual std::unique_ptr<Surface> CreateSurfaceFromFile(const std::string& path, const SurfaceDesc& desc) = 0;
};

// What CreateSurface makes on every platform: for caps 536 the 1024×768
// visible surface with its attached back buffer, presented through
// `presenter`; otherwise an off-screen surface of the described size.
std::unique_ptr<Surface> MakeSurface(const SurfaceDesc& desc, Presenter& presenter, TextRenderer& text);

}  // namespace skirmora
