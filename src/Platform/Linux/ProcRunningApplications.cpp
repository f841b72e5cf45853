/*
 * Lists the applications behind the processes of one user, read from a /proc tree.
 * runningApplications resets its caches when the catalogue's generation changes, and walks the
 * process list again only when loadavg's task count or last PID differs. It then looks again at
 * recently seen processes and rebuilds the sorted result only when something changed. walk matches
 * the directory listing against the previous one so that only new processes are read, and resolve
 * tries the cgroup unit, the flatpak info file, GIO's launch variables and finally the
 * executable's name. All cached state is guarded by m_mutex.
 */
#include "Platform/Linux/ProcRunningApplications.h"

#include "Platform/Linux/ProcNames.h"

#include "Platform/BoundedFileReader.h"

#include "Platform/Linux/DesktopEntryCatalogue.h"
#include "Platform/Linux/DesktopEntryParser.h"

#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Reads a file below a process's folder, up to `cap` bytes. Links are refused: its root is a
// folder of the process's choosing, and a link in there would resolve against ours.
bool readFile(int dir, const char* path, QByteArray& buffer, qsizetype cap,
              BoundedFileReader::Overflow overflow = BoundedFileReader::Overflow::Truncate)
{
    // Any read failure leaves buffer untouched and returns false; Truncate is the default, and
    // resolve passes Refuse where cut-off text is of no use.
    std::optional<QByteArray> text =
        BoundedFileReader::readAt(dir, path, {cap, BoundedFileReader::Links::Refuse, overflow});
    if (!text)
        return false;
    buffer = std::move(*text);
    return true;
}

// Calls `f` with each `separator`-delimited part of `text`.
template <typename F> void forEachPart(QByteArrayView text, char separator, F f)
{
    // Runs while start <= size, so a trailing separator yields a final empty part and empty text
    // yields one empty part: a followed by a newline gives a, then an empty part.
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(separator, start);
        if (end < 0)
            end = text.size();
        f(text.sliced(start, end - start));
        start = end + 1;
    }
}

// systemd escapes unit-name characters as \xNN, "-" among them.
QString unescapeUnitName(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Needs four characters from i, hence i + 3 < size: org.foo\x2dbar becomes org.foo-bar. A
        // backslash without two valid hex digits after x is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bool ok = false;
            const int value = text.sliced(i + 2, 2).toByteArray().toInt(&ok, 16);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return QString::fromUtf8(out);
}
} // namespace

ProcRunningApplications::ProcRunningApplications(
    std::shared_ptr<const DesktopEntryCatalogue> catalogue, QByteArray procRoot, uid_t uid)
    : m_catalogue(std::move(catalogue))
    , m_procRoot(std::move(procRoot))
    , m_uid(uid)
{
}

std::vector<RunningApplication> ProcRunningApplications::runningApplications()
{
    QMutexLocker lock(&m_mutex);
    // Opened fresh on each call. If it fails, every cache is cleared so the next success rebuilds
    // from scratch, and the empty list is returned.
    const int procDir = ::open(m_procRoot.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procDir < 0) {
        m_known.clear();
        m_order.clear();
        m_apps.clear();
        m_tableState.reset();
        return {};
    }
    bool changed = false;
    // Answers from an older catalogue may miss applications installed since.
    if (const quint64 generation = m_catalogue ? m_catalogue->generation() : 0;
        generation != m_catalogueGeneration) {
        // A new catalogue generation forces every process to be resolved again; clearing m_order
        // too stops the walk from skipping PIDs by the old listing.
        m_known.clear();
        m_order.clear();
        m_catalogueGeneration = generation;
        changed = true;
    }
    // Those that the walk below finds are resolved by it, and looked at again from the next call.
    qsizetype young = m_young.size();
    std::optional<QByteArray> state = tableState(procDir);
    // The walk runs when loadavg cannot be read, when its task count or last PID differs from the
    // previous call, or when nothing is known yet.
    if (!state || state != m_tableState || m_known.isEmpty())
        changed = walk(procDir) || changed;
    m_tableState = std::move(state);
    // Each young process is looked at again and loses one round. It leaves m_young when its rounds
    // run out or when it is no longer known.
    for (qsizetype i = 0; i < young;) {
        const auto process = m_known.find(m_young[i]);
        if (process != m_known.end()) {
            const QByteArray pid = QByteArray::number(m_young[i]);
            changed = lookAt(procDir, pid.constData(), *process) || changed;
            if (--process->youngRounds > 0) {
                ++i;
                continue;
            }
        }
        m_young.removeAt(i);
        --young;
    }
    ::close(procDir);
    // m_apps is rebuilt, sorted by PID, only when some application appeared, vanished or changed;
    // otherwise the cached list is returned.
    if (changed) {
        std::vector<std::pair<qint64, RunningApplication>> byPid;
        for (auto it = m_known.cbegin(); it != m_known.cend(); ++it) {
            if (it.value().app)
                byPid.emplace_back(it.key(), *it.value().app);
        }
        std::sort(byPid.begin(), byPid.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        m_apps.clear();
        for (auto& [pid, app] : byPid)
            m_apps.push_back(std::move(app));
    }
    return m_apps;
}

bool ProcRunningApplications::walk(int procDir)
{
    // The listing gets its own descriptor, since closedir closes the one fdopendir takes while the
    // caller closes procDir.
    DIR* proc = ::fdopendir(::dup(procDir));
    if (!proc)
        return false;
    bool changed = false;
    std::vector<Entry> order;
    order.reserve(m_order.size() + 64);
    // The kernel lists PIDs in ascending order, so each entry is checked against the last walk's
    // list in step with it; only a PID that is new or under a new inode is looked up.
    size_t last = 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (!isNumericProcName(entry->d_name))
            continue;
        const qint64 pid = std::strtoll(entry->d_name, nullptr, 10);
        order.push_back({pid, quint64(entry->d_ino)});
        // Advances through the previous listing in step with this one; a PID found there under the
        // same inode is unchanged and costs no read.
        while (last < m_order.size() && m_order[last].pid < pid)
            ++last;
        if (last < m_order.size() && m_order[last].pid == pid &&
            m_order[last].inode == entry->d_ino)
            continue;
        auto known = m_known.find(pid);
        // Also skipped when m_known still holds the PID under this inode.
        if (known != m_known.end() && known->inode == entry->d_ino)
            continue;
        // 0 means the stat file could not be read, and such a value never proves that it is the
        // same process.
        const quint64 started = startTime(procDir, entry->d_name);
        if (known != m_known.end() && started != 0 && known->startTime == started) {
            // The same process under a new inode: the kernel let its old entry go.
            known->inode = entry->d_ino;
            continue;
        }
        Process process;
        process.inode = entry->d_ino;
        process.startTime = started;
        // Records whether the replaced entry had an application, so that losing it counts as a
        // change.
        const bool hadApp = known != m_known.end() && known->app;
        lookAt(procDir, entry->d_name, process);
        if (process.ours && revalidationRounds > 1) {
            // A reused PID may still be listed for its former process.
            if (known == m_known.end() || known->youngRounds <= 0)
                m_young.append(pid);
            process.youngRounds = revalidationRounds - 1;
        }
        changed = changed || hadApp || process.app;
        m_known.insert(pid, std::move(process));
    }
    ::closedir(proc);
    const auto byPid = [](const Entry& a, const Entry& b) { return a.pid < b.pid; };
    // Sorted for binary_search below; the sort is skipped when the listing already came in PID
    // order.
    if (!std::is_sorted(order.begin(), order.end(), byPid))
        std::sort(order.begin(), order.end(), byPid);
    // Every listed PID is in m_known after the loop, so equal counts mean there is no stale entry
    // and the pruning pass is skipped.
    if (qsizetype(order.size()) != m_known.size()) {
        for (auto it = m_known.begin(); it != m_known.end();) {
            if (std::binary_search(order.begin(), order.end(), Entry{it.key(), 0}, byPid)) {
                ++it;
                continue;
            }
            // Dropping a process that had an application changes the list.
            changed = changed || it->app;
            it = m_known.erase(it);
        }
    }
    m_order = std::move(order);
    return changed;
}

bool ProcRunningApplications::lookAt(int procDir, const char* pid, Process& process)
{
    struct stat info;
    // Only a process whose /proc entry belongs to m_uid is ours; any other process gets no
    // application at all.
    process.ours = ::fstatat(procDir, pid, &info, 0) == 0 && info.st_uid == m_uid;
    std::optional<RunningApplication> app;
    if (process.ours)
        app = resolve(procDir, pid);
    // A change is reported when an application appears or vanishes, or when its bundleIdentifier
    // or localizedName differs.
    const bool changed = app.has_value() != process.app.has_value() ||
                         (app && (app->bundleIdentifier != process.app->bundleIdentifier ||
                                  app->localizedName != process.app->localizedName));
    process.app = std::move(app);
    return changed;
}

std::optional<QByteArray> ProcRunningApplications::tableState(int procDir) const
{
    // "0.00 0.01 0.05 1/1021 12345": the fourth field's tasks and the last PID handed out.
    QByteArray text;
    if (!readFile(procDir, "loadavg", text, 256))
        return std::nullopt;
    const QList<QByteArray> fields = text.simplified().split(' ');
    if (fields.size() < 5 || !fields[3].contains('/'))
        return std::nullopt;
    // For the sample line this gives "1021 12345".
    return fields[3].sliced(fields[3].indexOf('/') + 1) + ' ' + fields[4];
}

quint64 ProcRunningApplications::startTime(int procDir, const char* pid) const
{
    QByteArray text;
    if (!readFile(procDir, (QByteArray(pid) + "/stat").constData(), text, 4096))
        return 0;
    // The command name in parentheses may hold spaces and parentheses of its own.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = text.sliced(close + 1).simplified().split(' ');
    // The 22nd field; the two before the name and the name itself are cut off.
    return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

RunningApplication ProcRunningApplications::named(const QString& id) const
{
    // Without a catalogue or a matching entry, the id is kept and the localized name is left
    // empty.
    const std::optional<DesktopEntry> entry = m_catalogue ? m_catalogue->entry(id) : std::nullopt;
    return {id, entry ? entry->name : QString()};
}

std::optional<RunningApplication> ProcRunningApplications::resolve(int procDir,
                                                                   const char* pid) const
{
    const QByteArray base = QByteArray(pid) + '/';
    QByteArray buffer;

    std::optional<UnitApp> unit;
    // Tried in order: a flatpak cgroup unit, .flatpak-info in the process's root, any other app
    // unit, GIO's launch variables, then the executable's file name.
    if (readFile(procDir, (base + "cgroup").constData(), buffer, 64 * 1024))
        unit = appFromCgroup(buffer);
    if (unit && unit->flatpak)
        return named(unit->id);
    // The kernel writes the others; this one is the sandbox's, whose cut-off text means nothing.
    if (readFile(procDir, (base + "root/.flatpak-info").constData(), buffer, 64 * 1024,
                 BoundedFileReader::Overflow::Refuse)) {
        const QString id = flatpakIdFromInfo(buffer);
        if (!id.isEmpty())
            return named(id);
    }
    if (unit)
        return named(unit->id);

    // environ is read up to 1 MiB.
    if (readFile(procDir, (base + "environ").constData(), buffer, 1024 * 1024)) {
        const QString file = launchedDesktopFile(buffer, QByteArray(pid).toLongLong());
        if (!file.isEmpty()) {
            const std::optional<DesktopEntry> entry =
                m_catalogue ? m_catalogue->entryForFile(file) : std::nullopt;
            if (entry)
                return RunningApplication{entry->id, entry->name};
            // A desktop file unknown to the catalogue still gives an id, from its file name
            // without .desktop.
            QString id = QFileInfo(file).fileName();
            if (id.endsWith(u".desktop"))
                id.chop(8);
            if (!id.isEmpty())
                return named(id);
        }
    }

    char target[4096];
    const ssize_t length =
        ::readlinkat(procDir, (base + "exe").constData(), target, sizeof target - 1);
    // Without a catalogue the executable cannot be matched, so nothing is returned.
    if (length <= 0 || !m_catalogue)
        return std::nullopt;
    QByteArrayView path(target, length);
    // An executable replaced by an upgrade while it runs.
    if (path.endsWith(" (deleted)"))
        path.chop(10);
    // When there is no slash, slash is -1 and the whole target becomes the file name.
    const qsizetype slash = path.lastIndexOf('/');
    const QString fileName = QString::fromUtf8(path.sliced(slash + 1));
    if (const std::optional<DesktopEntry> entry = m_catalogue->entryForExecutable(fileName))
        return RunningApplication{entry->id, entry->name};
    return std::nullopt;
}

std::optional<ProcRunningApplications::UnitApp>
ProcRunningApplications::appFromCgroup(QByteArrayView cgroup)
{
    QByteArrayView path;
    forEachPart(cgroup, '\n', [&path](QByteArrayView line) {
        // The first cgroup v2 line starting 0:: gives the path unless a name=systemd line appears,
        // which wins wherever it stands. The unit is the last path component, and with neither
        // line the path is empty and no unit is found.
        if (line.startsWith("0::")) {
            if (path.isEmpty())
                path = line.sliced(3);
        } else if (const qsizetype at = line.indexOf(":name=systemd:"); at >= 0) {
            path = line.sliced(at + 14);
        }
    });
    const qsizetype slash = path.lastIndexOf('/');
    return appFromUnitName(path.sliced(slash + 1).trimmed());
}

std::optional<ProcRunningApplications::UnitApp>
ProcRunningApplications::appFromUnitName(QByteArrayView unit)
{
    if (!unit.startsWith("app-"))
        return std::nullopt;
    QByteArrayView core;
    if (unit.endsWith(".scope")) {
        // app-gnome-org.gnome.Terminal-1234.scope loses app-, .scope and the trailing -1234,
        // leaving gnome-org.gnome.Terminal.
        core = unit.sliced(4, unit.size() - 4 - 6);
        const qsizetype dash = core.lastIndexOf('-');
        if (dash < 0)
            return std::nullopt;
        core = core.first(dash);
    } else if (unit.endsWith(".service")) {
        core = unit.sliced(4, unit.size() - 4 - 8);
        if (const qsizetype at = core.indexOf('@'); at >= 0)
            core = core.first(at);
    } else {
        return std::nullopt;
    }
    // The part before the last dash is the launcher: gnome-org.gnome.Terminal gives launcher gnome
    // and id org.gnome.Terminal. With no dash the launcher is empty and the whole core becomes the
    // id.
    const qsizetype dash = core.lastIndexOf('-');
    const QByteArrayView launcher = dash < 0 ? QByteArrayView() : core.first(dash);
    const QString id = unescapeUnitName(core.sliced(dash + 1));
    if (id.isEmpty())
        return std::nullopt;
    // flatpak is true only when the launcher is exactly flatpak.
    return UnitApp{id, launcher == "flatpak"};
}

QString ProcRunningApplications::flatpakIdFromInfo(QByteArrayView info)
{
    const auto groups = DesktopEntryParser::parseGroups(info);
    if (!groups)
        return {};
    // The id is the name key of the [Application] group; text that does not parse, or a missing
    // key, gives an empty id.
    return DesktopEntryParser::unescape(
        groups->value(QStringLiteral("Application")).value(QStringLiteral("name")));
}

QString ProcRunningApplications::launchedDesktopFile(QByteArrayView environment, qint64 pid)
{
    static constexpr QByteArrayView fileKey = "GIO_LAUNCHED_DESKTOP_FILE=";
    static constexpr QByteArrayView pidKey = "GIO_LAUNCHED_DESKTOP_FILE_PID=";
    // Most processes were not launched through GIO; skip the split for them.
    if (!environment.contains(fileKey))
        return {};
    QByteArrayView file;
    bool pidMatches = false;
    // Environment variables pass to child processes, so the file counts only when the PID variable
    // names this very process. If a variable occurs more than once, its last occurrence wins.
    forEachPart(environment, '\0', [&](QByteArrayView variable) {
        if (variable.startsWith(fileKey))
            file = variable.sliced(fileKey.size());
        else if (variable.startsWith(pidKey))
            pidMatches = variable.sliced(pidKey.size()).toLongLong() == pid;
    });
    return pidMatches ? QString::fromUtf8(file) : QString();
}
