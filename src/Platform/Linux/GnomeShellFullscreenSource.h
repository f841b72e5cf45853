#pragma once

#include "Platform/CompositorFullscreenSource.h"

#include <QMutex>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class DesktopEntryCatalogue;

// The full-screen windows GNOME Shell reports through our shell extension, as the last answer
// GnomeShellFullscreenWatcher stored: under Wayland the only way to see native Wayland windows.
// A window is named by the application's desktop entry, found by its GTK application id, its
// sandboxed app id, its WM_CLASS (a Wayland window's app id) or its executable; else by its
// WM_CLASS, else "Unknown". Naming may build the catalogue and reads /proc, so it happens in
// fullscreenWindows(), on the blocker round's thread. Any thread; never waits on the shell.
class GnomeShellFullscreenSource final : public CompositorFullscreenSource {
public:
    // One full-screen window as the shell reports it: the monitor it fills, in root coordinates.
    struct Report {
        QRect monitor;
        QString wmClass;
        QString gtkApplicationId;
        QString sandboxedAppId;
        qint64 pid = 0;
    };

    explicit GnomeShellFullscreenSource(std::shared_ptr<const DesktopEntryCatalogue> catalogue);

    std::optional<std::vector<WindowInfo>> fullscreenWindows() override;
    // std::nullopt while the extension is not there.
    void setReports(std::optional<std::vector<Report>> reports);

private:
    QString ownerName(const Report& report) const;

    std::shared_ptr<const DesktopEntryCatalogue> m_catalogue;
    QMutex m_mutex;
    std::optional<std::vector<Report>> m_reports;
};
