#include "Platform/Linux/GnomeShellFullscreenSource.h"

#include "Platform/Linux/DesktopEntryCatalogue.h"

#include <QByteArray>
#include <algorithm>
#include <unistd.h>

GnomeShellFullscreenSource::GnomeShellFullscreenSource(
    std::shared_ptr<const DesktopEntryCatalogue> catalogue)
    : m_catalogue(std::move(catalogue))
{
}

std::optional<std::vector<WindowInfo>> GnomeShellFullscreenSource::fullscreenWindows()
{
    std::optional<std::vector<Report>> reports;
    {
        QMutexLocker lock(&m_mutex);
        reports = m_reports;
    }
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
    if (m_catalogue) {
        for (const QString& id : {report.gtkApplicationId, report.sandboxedAppId, report.wmClass}) {
            if (id.isEmpty())
                continue;
            if (const std::optional<DesktopEntry> entry = m_catalogue->entry(id))
                return entry->name;
        }
        char target[4096];
        const QByteArray link = "/proc/" + QByteArray::number(report.pid) + "/exe";
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        QByteArrayView path(target, std::max<ssize_t>(length, 0));
        // An executable replaced by an upgrade while it runs.
        if (path.endsWith(" (deleted)"))
            path.chop(10);
        const QString executable = QString::fromUtf8(path.sliced(path.lastIndexOf('/') + 1));
        if (!executable.isEmpty()) {
            if (const std::optional<DesktopEntry> entry =
                    m_catalogue->entryForExecutable(executable))
                return entry->name;
        }
    }
    return report.wmClass.isEmpty() ? QStringLiteral("Unknown") : report.wmClass;
}
