/*
 * Builds the Linux idle-time and lock sources. createIdleTimeSource tries Mutter, the freedesktop
 * screen saver, Wayland idle notifications and X11 in that order, and returns the first whose
 * probe answers, or nullptr. createScreenLockSources returns one source per interface whose bus is
 * connected, without probing any of them. logOnce keeps the last line per backend in m_lastLines,
 * and a backend that answers has its entry removed, so a later failure is logged again. m_mutex
 * serialises walks of the idle chain.
 */
#include "Platform/Linux/LinuxActivityBackendFactory.h"

#include "Platform/Linux/FreedesktopScreenSaverIdleTimeSource.h"
#include "Platform/Linux/LinuxLog.h"
#include "Platform/Linux/LogindLockSource.h"
#include "Platform/Linux/MutterIdleTimeSource.h"
#include "Platform/Linux/ScreenSaverLockSource.h"
#include "Platform/Linux/WaylandIdleTimeSource.h"
#include "Platform/Linux/X11IdleTimeSource.h"

LinuxActivityBackendFactory::LinuxActivityBackendFactory(QDBusConnection sessionBus,
                                                         QDBusConnection systemBus, int timeoutMs,
                                                         std::shared_ptr<const Clock> clock)
    : m_sessionBus(std::move(sessionBus))
    , m_systemBus(std::move(systemBus))
    , m_timeoutMs(timeoutMs)
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

void LinuxActivityBackendFactory::logOnce(const QString& what, const QString& line)
{
    // The same line for the same backend is logged once; a different line replaces it and is
    // logged.
    if (m_lastLines.value(what) == line)
        return;
    m_lastLines.insert(what, line);
    qCInfo(lcLinuxActivity).noquote() << line;
}

template <typename Source>
std::unique_ptr<IdleTimeSource>
LinuxActivityBackendFactory::ifAnswering(std::unique_ptr<Source> source)
{
    // One read decides: a service that is missing fails at once, one that hangs after the timeout.
    if (source->idleSeconds()) {
        // Forgotten once the backend answers, so a later failure of the same kind is logged again.
        m_lastLines.remove(source->name());
        return source;
    }
    // A source whose first read fails is destroyed here, and nullptr moves the chain on to the
    // next backend.
    logOnce(source->name(),
            QStringLiteral("%1 does not answer (%2)").arg(source->name(), source->lastError()));
    return nullptr;
}

std::unique_ptr<IdleTimeSource> LinuxActivityBackendFactory::createIdleTimeSource()
{
    // Held for the whole walk because m_lastLines changes at every step.
    QMutexLocker lock(&m_mutex);
    if (m_sessionBus.isConnected()) {
        m_lastLines.remove(QStringLiteral("session bus"));
        if (auto mutter =
                ifAnswering(std::make_unique<MutterIdleTimeSource>(m_sessionBus, m_timeoutMs)))
            return mutter;
        if (auto screenSaver = ifAnswering(
                std::make_unique<FreedesktopScreenSaverIdleTimeSource>(m_sessionBus, m_timeoutMs)))
            return screenSaver;
    } else {
        // Both D-Bus sources are skipped without being built.
        logOnce(QStringLiteral("session bus"),
                QStringLiteral("Session bus unavailable; idle time not asked over D-Bus"));
    }
    // KWin answers GetSessionIdleTime with NotSupported under Wayland and XWayland has no
    // MIT-SCREEN-SAVER: there the compositor's own idle notifications are the only source.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        const QString name = QStringLiteral("Wayland idle notification");
        QString error;
        // On failure open fills error, which becomes part of the logged line.
        if (auto wayland = WaylandIdleTimeSource::open(m_clock, error, {}, m_timeoutMs)) {
            m_lastLines.remove(name);
            return wayland;
        }
        logOnce(name, QStringLiteral("%1 does not answer (%2)").arg(name, error));
    }
    if (auto x11 = X11IdleTimeSource::open()) {
        m_lastLines.remove(QStringLiteral("X11"));
        return x11;
    }
    // Reaching here means every backend failed, and the caller gets nullptr.
    logOnce(QStringLiteral("X11"), QStringLiteral("No X display with MIT-SCREEN-SAVER"));
    return nullptr;
}

std::vector<std::unique_ptr<ScreenLockSource>>
LinuxActivityBackendFactory::createScreenLockSources()
{
    std::vector<std::unique_ptr<ScreenLockSource>> sources;
    // Both screen-saver interfaces are followed whether or not either service exists.
    if (m_sessionBus.isConnected()) {
        sources.push_back(std::make_unique<ScreenSaverLockSource>(
            m_sessionBus, ScreenSaverLockSource::freedesktopInterface));
        sources.push_back(std::make_unique<ScreenSaverLockSource>(
            m_sessionBus, ScreenSaverLockSource::gnomeInterface));
    } else {
        qCInfo(lcLinuxActivity)
            << "Session bus unavailable; screen-saver lock signals not followed";
    }
    if (m_systemBus.isConnected())
        sources.push_back(std::make_unique<LogindLockSource>(m_systemBus));
    else
        qCInfo(lcLinuxActivity) << "System bus unavailable; logind lock state not followed";
    return sources;
}
