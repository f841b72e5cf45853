#pragma once

#include "Platform/RunningApplications.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>

class DesktopEntryCatalogue;

// Resolves this user's processes, read from /proc, to desktop-entry ids, trying in order:
//   1. Flatpak: the sandbox's /.flatpak-info, or an app-flatpak-<id>-<n>.scope cgroup;
//   2. a systemd application unit: app[-<launcher>]-<id>-<random>.scope or
//      app[-<launcher>]-<id>[@<random>].service;
//   3. GIO_LAUNCHED_DESKTOP_FILE in the environment, when GIO_LAUNCHED_DESKTOP_FILE_PID is the
//      process itself (its children inherit the variable but not the PID);
//   4. the executable's file name against the entries' Exec program and TryExec.
// Names are the catalogue entries' localized names (empty for ids the catalogue does not know).
//
// Reading a process's files costs tens of microseconds, too much for hundreds of processes every
// refresh, so each process is resolved when it first shows up and looked at again on each of its
// first `revalidationRounds` calls (a launcher that executes the application, a process moved
// into an application unit just after it started), then its answer is kept while it lives. A
// process is its PID and its /proc entry's inode, the start time of /proc/PID/stat deciding when
// the inode changed, so a reused PID is resolved afresh. Every answer is worked out again after
// the catalogue is rebuilt.
//
// Where <procRoot>/loadavg gives the last PID handed out and the number of tasks, a call on
// which neither changed skips the walk of the process table too: no process can have started or
// ended since (inside a PID namespace, one that ends while one starts outside it waits for the
// next change). Without it every call walks.
// Background threads only; concurrent calls are serialized.
class ProcRunningApplications final : public RunningApplications {
public:
    // `procRoot` is for tests that lay out a fake process table.
    explicit ProcRunningApplications(std::shared_ptr<const DesktopEntryCatalogue> catalogue,
                                     QByteArray procRoot = QByteArrayLiteral("/proc"),
                                     uid_t uid = ::geteuid());

    static constexpr int revalidationRounds = 16;

    std::vector<RunningApplication> runningApplications() override;

    struct UnitApp {
        QString id;
        bool flatpak = false;
    };
    // The application named by the leaf unit of a /proc/PID/cgroup text (the unified "0::" line,
    // or the "name=systemd" line of a legacy hierarchy).
    static std::optional<UnitApp> appFromCgroup(QByteArrayView cgroup);
    // "app-gnome-firefox\x2desr-4242.scope" -> firefox-esr.
    static std::optional<UnitApp> appFromUnitName(QByteArrayView unit);
    // The [Application] name of a Flatpak instance's info file.
    static QString flatpakIdFromInfo(QByteArrayView info);
    // GIO_LAUNCHED_DESKTOP_FILE of a NUL-separated environment, if its PID variable is `pid`.
    static QString launchedDesktopFile(QByteArrayView environment, qint64 pid);

private:
    struct Process {
        quint64 inode = 0;
        quint64 startTime = 0;
        // Calls on which it is still looked at again.
        int youngRounds = 0;
        bool ours = false;
        std::optional<RunningApplication> app;
    };

    // Reads the table; true if a process came, went, or changed its answer.
    bool walk(int procDir);
    // Resolves `process` if it is this user's (setting `ours`); true if its answer changed.
    bool lookAt(int procDir, const char* pid, Process& process);
    std::optional<QByteArray> tableState(int procDir) const;
    quint64 startTime(int procDir, const char* pid) const;
    std::optional<RunningApplication> resolve(int procDir, const char* pid) const;
    RunningApplication named(const QString& id) const;

    std::shared_ptr<const DesktopEntryCatalogue> m_catalogue;
    QByteArray m_procRoot;
    uid_t m_uid;
    QMutex m_mutex;
    // By PID; no app for processes of other users or that name no application.
    QHash<qint64, Process> m_known;
    struct Entry {
        qint64 pid;
        quint64 inode;
    };
    // The last walk's table, by PID: the same processes as m_known.
    std::vector<Entry> m_order;
    // The answer of the last call, in PID order.
    std::vector<RunningApplication> m_apps;
    // PIDs still looked at again on each call.
    QList<qint64> m_young;
    std::optional<QByteArray> m_tableState;
    quint64 m_catalogueGeneration = 0;
};
