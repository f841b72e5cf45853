/*
 * Keeps the last reports the watcher stored behind a mutex and turns them into WindowInfo on the
 * caller's thread, naming each owner through the desktop entry catalogue.
 */
#include "Platform/Linux/GnomeShellFullscreenSource.h"

#include "Platform/Linux/DesktopEntryCatalogue.h"
#include "Platform/Linux/DesktopEntryName.h"

GnomeShellFullscreenSource::GnomeShellFullscreenSource(
    std::shared_ptr<const DesktopEntryCatalogue> catalogue)
    : m_catalogue(std::move(catalogue))
{
}

std::optional<std::vector<WindowInfo>> GnomeShellFullscreenSource::fullscreenWindows()
{
    std::optional<std::vector<Report>> reports;
    {
        // Only the copy is made under the lock, so naming, which may read /proc and the catalogue,
        // never holds up setReports.
        QMutexLocker lock(&m_mutex);
        reports = m_reports;
    }
    // No stored answer is passed on as no answer, so the X11 walk decides alone.
    if (!reports)
        return std::nullopt;
    std::vector<WindowInfo> windows;
    windows.reserve(reports->size());
    for (const Report& report : *reports)
        windows.push_back(WindowInfo{report.pid, ownerName(report), report.monitor});
    return windows;
}

void GnomeShellFullscreenSource::setReports(std::optional<std::vector<Report>> reports)
{
    QMutexLocker lock(&m_mutex);
    m_reports = std::move(reports);
}

QString GnomeShellFullscreenSource::ownerName(const Report& report) const
{
    // Lookup order is the GTK application id, the sandboxed app id, WM_CLASS as an id, then the
    // executable; WM_CLASS itself is the fallback, else "Unknown".
    return desktopEntryName(m_catalogue.get(),
                            {report.gtkApplicationId, report.sandboxedAppId, report.wmClass},
                            {executableName(report.pid)}, report.wmClass);
}
