#pragma once

#include "Platform/CompositorFullscreenSource.h"

#include <QMutex>

// Full-screen windows as a compositor's helper would report them, set by the test; std::nullopt
// stands for a helper that is not there. Any thread.
class FakeCompositorFullscreenSource final : public CompositorFullscreenSource {
public:
    std::optional<std::vector<WindowInfo>> fullscreenWindows() override
    {
        QMutexLocker lock(&m_mutex);
        return m_windows;
    }
    void setWindows(std::optional<std::vector<WindowInfo>> windows)
    {
        QMutexLocker lock(&m_mutex);
        m_windows = std::move(windows);
    }

private:
    QMutex m_mutex;
    std::optional<std::vector<WindowInfo>> m_windows;
};
