#pragma once

#include "Platform/CompositorFullscreenSource.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QMutex>
#include <QObject>
#include <QRect>
#include <functional>
#include <memory>

class DesktopEntryCatalogue;
class QDBusPendingCall;
class QDBusServiceWatcher;

// Full-screen windows on Plasma under Wayland, where the X11 walk sees only XWayland windows: a
// KWin script of ours, loaded through org.kde.KWin /Scripting whenever a KWin owns that name,
// calls Report on this object with every window that fills an output. Only calls from the
// current owner of org.kde.KWin count; anything else on the bus could say anything.
//
// Lives on the main thread, whose event loop runs the bus calls (all asynchronous);
// fullscreenWindows() answers from the last report, on any thread. Without a report from the
// current KWin the answer is std::nullopt.
class KWinScriptFullscreenSource final : public QObject,
                                         protected QDBusContext,
                                         public CompositorFullscreenSource {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.ostavel.KWinFullscreen")

public:
    static inline const QString kwinService = QStringLiteral("org.kde.KWin");
    static inline const QString objectPath = QStringLiteral("/com/ostavel/KWinFullscreen");
    static inline const QString scriptName = QStringLiteral("ostavel-fullscreen");

    // One window as the script reports it; what would not fit the bounds below is dropped.
    struct ReportedWindow {
        qint64 pid = 0;
        QRect output;
        QString resourceClass;
        QString resourceName;
        QString desktopFileName;
        bool operator==(const ReportedWindow&) const = default;
    };
    static constexpr qsizetype maxReportLength = 64 * 1024;
    static constexpr qsizetype maxWindows = 64;
    static constexpr qsizetype maxNameLength = 255;
    // The script's JSON text; std::nullopt for anything but a list (which is then ignored).
    static std::optional<std::vector<ReportedWindow>> parseReport(const QString& json);

    // Plasma under Wayland: XDG_CURRENT_DESKTOP names KDE and the session is a Wayland one.
    static bool wanted();
    // A source on the session bus where wanted(), else nullptr (the X11 walk sees everything).
    // Made and released on the main thread, also when a background round holds it last.
    static std::shared_ptr<KWinScriptFullscreenSource>
    startIfWanted(std::shared_ptr<const DesktopEntryCatalogue> catalogue);

    // Starts at once: asks who owns org.kde.KWin, then loads the script into it. The script file
    // is written into `runtimeDir` (private to the user). `catalogue` names the applications;
    // without one, windows are named by their resource class.
    KWinScriptFullscreenSource(QDBusConnection bus,
                               std::shared_ptr<const DesktopEntryCatalogue> catalogue,
                               QString runtimeDir, QObject* parent = nullptr);
    ~KWinScriptFullscreenSource() override;

    // The current owner's unique name, or empty. Main thread.
    QString kwinOwner() const { return m_owner; }

    std::optional<std::vector<WindowInfo>> fullscreenWindows() override;

public slots:
    Q_SCRIPTABLE void Report(const QString& json);

signals:
    // After a report was taken. Main thread.
    void reported();

private:
    void ownerChanged(const QString& owner);
    void load();
    bool writeScript();
    // Calls a /Scripting method on the current owner; `then` runs with its reply unless the
    // owner has changed meanwhile.
    void callScripting(const QString& method, const QVariantList& arguments,
                       std::function<void(const QDBusPendingCall&)> then);
    void unavailable(const QString& why);
    QString applicationName(const ReportedWindow& window) const;

    QDBusConnection m_bus;
    std::shared_ptr<const DesktopEntryCatalogue> m_catalogue;
    QString m_scriptPath;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_exported = false;
    QString m_owner;
    // Grows with each owner, so that replies meant for an earlier one are dropped.
    quint64 m_ownerGeneration = 0;
    bool m_loaded = false;
    bool m_reportedUnavailable = false;

    mutable QMutex m_mutex;
    std::optional<std::vector<ReportedWindow>> m_windows;
};
