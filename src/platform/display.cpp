/*
 * Builds the surfaces behind the DirectDraw interface, either a presenting primary with its back
 * buffer attached or a plain off-screen one.
 */
#include "platform/display.h"

#include "platform/errors.h"

namespace skirmora {

std::unique_ptr<Surface> MakeSurface(const SurfaceDesc& desc, Presenter& presenter, TextRenderer& text) {
  if ((desc.Caps & DDSCAPS_PRIMARYSURFACE) != 0) {
    auto primary = std::make_unique<Surface>(1024, 768);
    auto back = std::make_unique<Surface>(1024, 768);
    primary->SetTextRenderer(&text);
    back->SetTextRenderer(&text);
    primary->SetPresenter(&presenter);
    primary->AttachBackBuffer(std::move(back));
    return primary;
  }
  // Only off-screen surfaces need a size; the primary returned above ignores Width and Height.
  if (desc.Width <= 0 || desc.Height <= 0) throw PlatformError("CreateSurface: no size given");
  auto surface = std::make_unique<Surface>(desc.Width, desc.Height);
  surface->SetTextRenderer(&text);
  return surface;
}

}  // namespace skirmora
