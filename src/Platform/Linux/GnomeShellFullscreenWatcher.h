#pragma once

#include "Platform/Linux/GnomeShellFullscreenSource.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;

// Keeps a GnomeShellFullscreenSource filled from our GNOME Shell extension (the folder
// gnome-shell-extension beside this file), which owns `serviceName` on the session bus and
// signals each change of what GetFullscreenWindows answers; the answer is then asked for.
//
// Reports count only from the connection that owns both that name and org.gnome.Shell: another
// program of the session that takes the name first cannot hold breaks back. Signals from anyone
// else are ignored, and however many come, one question is in flight at a time. Every call is
// asynchronous. While the extension is absent, disabled, reloading, not answering or the shell
// restarts, the source answers nothing and the X11 walk decides alone; on GNOME under Wayland,
// where that misses native Wayland windows, the log says so once per outage (elsewhere the
// extension is not expected). Main thread.
class GnomeShellFullscreenWatcher final : public QObject {
    Q_OBJECT

public:
    static const QString serviceName;
    static const QString objectPath;
    static const QString interfaceName;
    static const QString extensionUuid;
    static constexpr int maxReports = 16;
    static constexpr int maxTextLength = 255;
    static constexpr int callTimeoutMs = 2000;

    explicit GnomeShellFullscreenWatcher(std::shared_ptr<GnomeShellFullscreenSource> source,
                                         QDBusConnection bus = QDBusConnection::sessionBus(),
                                         QObject* parent = nullptr);
    ~GnomeShellFullscreenWatcher() override;

    // The reports of a GetFullscreenWindows reply; nothing when it is not one. Entries that make
    // no sense (an empty or absurd monitor, no process) are dropped, texts cut at
    // `maxTextLength`, and at most `maxReports` entries read.
    static std::optional<std::vector<GnomeShellFullscreenSource::Report>>
    parseReply(const QDBusMessage& reply);

private slots:
    void onChanged(const QDBusMessage& signal);

private:
    struct Name {
        QString service;
        // Unknown until the bus has said; empty while nobody owns it.
        std::optional<QString> owner;
        // Owner changes seen: a lookup answered after one is stale.
        int changes = 0;
    };

    void lookUpOwner(Name& name);
    void ownerChanged(const QString& service, const QString& owner);
    void followOwners();
    void ask();
    void answered(const QDBusMessage& reply);
    void setUnavailable();

    std::shared_ptr<GnomeShellFullscreenSource> m_source;
    QDBusConnection m_bus;
    QDBusServiceWatcher* m_owners = nullptr;
    Name m_extension;
    Name m_shell;
    // The connection whose reports count (the shell's, while it owns our name too), else empty.
    QString m_reporter;
    // Grows when the reporter changes: answers to questions asked of an earlier one are dropped.
    int m_epoch = 0;
    bool m_asking = false;
    bool m_askAgain = false;
    const bool m_logOutages;
    bool m_outageLogged = false;
};
