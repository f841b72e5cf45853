/*
 * Names a window's application from desktop entries, trying ids before executables, and reads a
 * process's executable file name from /proc/<pid>/exe.
 */
#include "Platform/Linux/DesktopEntryName.h"

#include "Platform/Linux/DesktopEntryCatalogue.h"

#include <QByteArray>
#include <algorithm>
#include <unistd.h>

QString desktopEntryName(const DesktopEntryCatalogue* catalogue, const QStringList& ids,
                         const QStringList& executables, const QString& fallback)
{
    if (catalogue) {
        // Ids are tried in the caller's order, and the first one that names an entry wins before
        // any executable is tried; empty ones are skipped without a lookup.
        for (const QString& id : ids) {
            if (id.isEmpty())
                continue;
            if (const std::optional<DesktopEntry> entry = catalogue->entry(id))
                return entry->name;
        }
        for (const QString& executable : executables) {
            if (executable.isEmpty())
                continue;
            if (const std::optional<DesktopEntry> entry = catalogue->entryForExecutable(executable))
                return entry->name;
        }
    }
    // Reached with a null catalogue or when nothing matched.
    return fallback.isEmpty() ? QStringLiteral("Unknown") : fallback;
}

QString executableName(qint64 pid)
{
    char target[4096];
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    // readlink does not terminate the string and returns -1 on failure; clamping a negative length
    // to 0 then gives an empty path and so an empty name.
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    QByteArrayView path(target, std::max<ssize_t>(length, 0));
    // An executable replaced by an upgrade while it runs.
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    // For /usr/bin/foo the last slash is at index 8, so the slice starts at 9 and gives foo; with
    // no slash, lastIndexOf gives -1 and the whole path is kept.
    return QString::fromUtf8(path.sliced(path.lastIndexOf('/') + 1));
}
