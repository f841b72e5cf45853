#pragma once

#include "Platform/CompositorFullscreenSource.h"
#include "Platform/WindowList.h"

#include <memory>
#include <vector>

// The window list of the full-screen check: what the compositors' own helpers say is full screen,
// in front of the X11 walk, which still sees every XWayland window and everything on X11.
// A source without an answer adds nothing. Any thread, like its parts.
class CompositorWindowList final : public WindowList {
public:
    CompositorWindowList(std::shared_ptr<WindowList> x11,
                         std::vector<std::shared_ptr<CompositorFullscreenSource>> sources);

    std::vector<WindowInfo> windows() override;

private:
    std::shared_ptr<WindowList> m_x11;
    std::vector<std::shared_ptr<CompositorFullscreenSource>> m_sources;
};
