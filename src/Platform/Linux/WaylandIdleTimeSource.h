#pragma once

#include "Platform/IdleTimeSource.h"

#include <QByteArray>
#include <QString>
#include <memory>

class Clock;

// Idle time from a Wayland compositor's ext_idle_notifier_v1 (KWin, recent wlroots), else KDE's
// org_kde_kwin_idle (older wlroots, such as sway 1.7), on a Wayland connection of its own. The
// compositor only reports "idled" after a second without input, counted at the earliest from the
// request, and "resumed" on the next input, so reads answer from the last report, at once, to
// within about a second of the truth.
//
// The connection's events are read by a thread of its own that sleeps in poll() until the
// compositor writes: no timer, no wake-ups while nothing happens. A thread rather than a socket
// notifier because the factory may build the source on a pool thread without an event loop, and
// so no Wayland read ever runs on the main thread. When the compositor goes away or breaks the
// protocol the thread ends and every later read answers nullopt, so the monitor walks the chain
// again.
//
// Both protocols honour idle inhibitors on KWin 5.27 and sway 1.7: while another client holds one
// on a visible surface (a playing video), no "idled" comes, so that time reads as presence.
class WaylandIdleTimeSource final : public IdleTimeSource {
public:
    static constexpr int notificationTimeoutMs = 1000;
    static constexpr int defaultSetupTimeoutMs = 200;

    // Null when there is no compositor at the socket (empty: $WAYLAND_DISPLAY, and none without
    // it), it offers no idle notifier or seat, or it does not answer the set-up within
    // setupTimeoutMs; error then says why, for the log.
    static std::unique_ptr<WaylandIdleTimeSource> open(std::shared_ptr<const Clock> clock,
                                                       QString& error,
                                                       const QByteArray& socketName = {},
                                                       int setupTimeoutMs = defaultSetupTimeoutMs);
    ~WaylandIdleTimeSource() override;
    WaylandIdleTimeSource(const WaylandIdleTimeSource&) = delete;
    WaylandIdleTimeSource& operator=(const WaylandIdleTimeSource&) = delete;

    // Main thread; never waits on the compositor.
    std::optional<double> idleSeconds() override;
    QString name() const override;

private:
    struct Connection;
    explicit WaylandIdleTimeSource(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
};
