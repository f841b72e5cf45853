/*
 * Assembles a BreakBlockerManager with the Linux probes: Qt screens, a window list that merges the
 * X11 walk with compositor sources, and the camera, microphone and running-application probes. One
 * catalogue is shared by everything that names applications. The GNOME Shell source is always
 * added, and the KWin source only where startIfWanted returns one. Both watchers take the manager
 * as their QObject parent, so they live and die with it.
 */
#include "Platform/Linux/MakeLinuxBreakBlockerManager.h"

#include "Platform/CompositorWindowList.h"
#include "Platform/Linux/DesktopEntryCatalogue.h"
#include "Platform/Linux/DesktopEntryCatalogueWatcher.h"
#include "Platform/Linux/GnomeShellFullscreenWatcher.h"
#include "Platform/Linux/KWinScriptFullscreenSource.h"
#include "Platform/Linux/ProcCameraProbe.h"
#include "Platform/Linux/ProcRunningApplications.h"
#include "Platform/Linux/PulseMicrophoneProbe.h"
#include "Platform/Linux/QtScreenList.h"
#include "Platform/Linux/X11WindowList.h"

std::unique_ptr<BreakBlockerManager> makeLinuxBreakBlockerManager(ConfigurationManager& config,
                                                                  QObject* parent)
{
    // The two-argument form builds a fresh catalogue for the manager.
    return makeLinuxBreakBlockerManager(config, std::make_shared<DesktopEntryCatalogue>(), parent);
}

std::unique_ptr<BreakBlockerManager>
makeLinuxBreakBlockerManager(ConfigurationManager& config,
                             std::shared_ptr<const DesktopEntryCatalogue> catalogue,
                             QObject* parent)
{
    BlockerProbes probes;
    probes.screens = std::make_shared<QtScreenList>();
    // Native Wayland windows are seen only through the compositors' own helpers.
    std::vector<std::shared_ptr<CompositorFullscreenSource>> compositorSources;
    // Held as a shared pointer because the GNOME Shell watcher below takes the same source.
    auto gnomeShell = std::make_shared<GnomeShellFullscreenSource>(catalogue);
    compositorSources.push_back(gnomeShell);
    if (auto kwin = KWinScriptFullscreenSource::startIfWanted(catalogue))
        compositorSources.push_back(std::move(kwin));
    probes.windows = std::make_shared<CompositorWindowList>(std::make_shared<X11WindowList>(),
                                                            std::move(compositorSources));
    probes.camera = std::make_shared<ProcCameraProbe>();
    probes.microphone = std::make_shared<PulseMicrophoneProbe>();
    probes.runningApplications = std::make_shared<ProcRunningApplications>(catalogue);
    auto manager = std::make_unique<BreakBlockerManager>(config, std::move(probes), parent);
    // Not stored: the manager owns the watcher through the QObject parent.
    new GnomeShellFullscreenWatcher(std::move(gnomeShell), QDBusConnection::sessionBus(),
                                    manager.get());
    // Applications installed while Ostavel runs are named too.
    if (catalogue)
        new DesktopEntryCatalogueWatcher(
            std::move(catalogue), DesktopEntryCatalogueWatcher::defaultQuietPeriod, manager.get());
    return manager;
}
