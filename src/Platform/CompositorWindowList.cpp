/*
 * Merges the full-screen check's window lists into one vector: each compositor source's current
 * answer comes first, then the X11 walk's windows.
 */
#include "Platform/CompositorWindowList.h"

CompositorWindowList::CompositorWindowList(
    std::shared_ptr<WindowList> x11,
    std::vector<std::shared_ptr<CompositorFullscreenSource>> sources)
    : m_x11(std::move(x11))
    , m_sources(std::move(sources))
{
}

std::vector<WindowInfo> CompositorWindowList::windows()
{
    std::vector<WindowInfo> all;
    for (const std::shared_ptr<CompositorFullscreenSource>& source : m_sources) {
        // A source answering std::nullopt adds nothing, as does an empty vector, so neither
        // removes what the X11 walk finds.
        if (std::optional<std::vector<WindowInfo>> found = source->fullscreenWindows())
            all.insert(all.end(), found->begin(), found->end());
    }
    // With a null X11 list, only the sources' windows are returned.
    if (m_x11) {
        std::vector<WindowInfo> x11 = m_x11->windows();
        all.insert(all.end(), std::make_move_iterator(x11.begin()),
                   std::make_move_iterator(x11.end()));
    }
    return all;
}
