#pragma once

#include "Platform/WindowInfo.h"

#include <QString>
#include <optional>
#include <vector>

// What a compositor says is full screen, for the windows an X11 walk cannot see (native Wayland
// ones). One WindowInfo per full-screen window: its bounds are the monitor it fills, in the
// window system's root coordinates, and its owner is the application's name. Called from blocker
// rounds on background threads, concurrently: an implementation answers from what it already
// holds and never waits on the compositor. std::nullopt: the compositor's helper is not there
// now, and the X11 walk alone decides.
class CompositorFullscreenSource {
public:
    virtual ~CompositorFullscreenSource() = default;
    virtual std::optional<std::vector<WindowInfo>> fullscreenWindows() = 0;
};
