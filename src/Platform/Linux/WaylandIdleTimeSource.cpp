/*
 * Reports idle time from a Wayland compositor on a connection of its own. open() connects,
 * collects the registry's globals and binds a seat plus either ext_idle_notifier_v1 or
 * org_kde_kwin_idle. It waits for each step with a deadline-bounded sync round trip, then starts a
 * reader thread. That thread dispatches compositor events into Connection's idled, resumed and
 * lose, which update the tracker under the mutex. idleSeconds() reads the tracker under the same
 * mutex. The destructor wakes and joins the reader before freeing any protocol object, so no
 * dispatch runs against destroyed proxies.
 */
#include "Platform/Linux/WaylandIdleTimeSource.h"

#include "Platform/Linux/IdleNotificationTracker.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// wl_display_roundtrip() with a deadline: a compositor that accepts the connection and then never
// answers must not hold up the walk of the idle sources.
bool roundtrip(wl_display* display, const QDeadlineTimer& deadline)
{
    // Set by the sync callback; the compositor answers the sync only after every earlier request,
    // so once it is true all of them have been handled.
    bool done = false;
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback* callback = wl_display_sync(display);
    if (!callback)
        return false;
    wl_callback_add_listener(callback, &listener, &done);
    bool ok = true;
    while (ok && !done) {
        // A nonzero result means events are already queued, and libwayland requires them to be
        // dispatched before a read can be prepared.
        if (wl_display_prepare_read(display) != 0) {
            ok = wl_display_dispatch_pending(display) >= 0;
            continue;
        }
        // A few requests never fill the socket's buffer; a flush that fails is a broken link.
        const int remaining = int(deadline.remainingTime());
        // remainingTime() is 0 once the deadline has passed, and -1 for a forever deadline, which
        // poll() takes as no timeout.
        if (remaining == 0 || wl_display_flush(display) < 0) {
            // Each successful prepare_read must end in exactly one read_events or cancel_read, or
            // later reads from the display block.
            wl_display_cancel_read(display);
            ok = false;
            continue;
        }
        pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
        const int ready = poll(&fd, 1, remaining);
        // Zero means the deadline ran out. EINTR goes round again, recomputing the time left, so a
        // signal never stretches the deadline.
        if (ready != 1) {
            wl_display_cancel_read(display);
            ok = ready < 0 && errno == EINTR;
            continue;
        }
        ok = wl_display_read_events(display) >= 0 && wl_display_dispatch_pending(display) >= 0;
    }
    // Destroyed on every path, so no later sync reply can write through the listener into the
    // stack variable `done` after this returns.
    wl_callback_destroy(callback);
    return ok;
}

} // namespace

// Owns every Wayland object of the source and the reader thread. Listeners receive a raw pointer
// to it, so it must outlive dispatching, which the destructor's join ensures.
struct WaylandIdleTimeSource::Connection {
    // The tracker takes the notification timeout in seconds: 1000 ms becomes 1.0.
    explicit Connection(std::shared_ptr<const Clock> clock)
        : tracker(std::move(clock), notificationTimeoutMs / 1000.0)
    {
    }
    ~Connection();
    void readEvents();
    void idled();
    void resumed();
    void lose();

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    org_kde_kwin_idle* kdeIdle = nullptr;
    org_kde_kwin_idle_timeout* kdeTimeout = nullptr;
    // Points at a static interface name, read by name().
    const char* protocol = nullptr;
    // Written once to end the reader.
    int stopFd = -1;
    std::thread reader;
    std::mutex mutex;
    IdleNotificationTracker tracker; // under mutex
};

WaylandIdleTimeSource::Connection::~Connection()
{
    // The reader exists only if open() got to its last step. Writing 8 bytes to the eventfd wakes
    // its poll(), and the join must come before the display is disconnected.
    if (reader.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(stopFd, &one, sizeof one);
        reader.join();
    }
    // Objects are freed children first, the display last.
    if (notification)
        ext_idle_notification_v1_destroy(notification);
    if (notifier)
        ext_idle_notifier_v1_destroy(notifier);
    if (kdeTimeout)
        org_kde_kwin_idle_timeout_release(kdeTimeout);
    if (kdeIdle)
        org_kde_kwin_idle_destroy(kdeIdle);
    if (seat)
        wl_seat_destroy(seat);
    if (registry)
        wl_registry_destroy(registry);
    if (display)
        wl_display_disconnect(display);
    if (stopFd >= 0)
        close(stopFd);
}

// Runs on the reader thread from a listener; idleSeconds() takes the same mutex on the main
// thread.
void WaylandIdleTimeSource::Connection::idled()
{
    std::lock_guard lock(mutex);
    tracker.idled();
}

void WaylandIdleTimeSource::Connection::resumed()
{
    std::lock_guard lock(mutex);
    tracker.resumed();
}

void WaylandIdleTimeSource::Connection::lose()
{
    std::lock_guard lock(mutex);
    tracker.lost();
}

// The reader thread. Any failure (end of file, a protocol error, a broken fd) ends it, so a dead
// connection is never polled again.
void WaylandIdleTimeSource::Connection::readEvents()
{
    // The same read protocol as roundtrip(), but with no deadline and with stopFd watched as well.
    for (;;) {
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return lose();
            continue;
        }
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            wl_display_cancel_read(display);
            if (errno == EINTR)
                continue;
            return lose();
        }
        // A stop ends the thread without lose(), so a deliberate shutdown is not recorded as a
        // lost compositor.
        if (fds[1].revents != 0) {
            wl_display_cancel_read(display);
            return;
        }
        if (fds[0].revents & POLLNVAL) {
            wl_display_cancel_read(display);
            return lose();
        }
        // POLLHUP and POLLERR too: the read then fails and says why.
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0)
            return lose();
    }
}

std::unique_ptr<WaylandIdleTimeSource>
WaylandIdleTimeSource::open(std::shared_ptr<const Clock> clock, QString& error,
                            const QByteArray& socketName, int setupTimeoutMs)
{
    // An explicit socket name wins over the environment.
    const QByteArray socket = socketName.isEmpty() ? qgetenv("WAYLAND_DISPLAY") : socketName;
    if (socket.isEmpty()) {
        // libwayland would try "wayland-0"; only a session that names its compositor is asked.
        error = QStringLiteral("WAYLAND_DISPLAY is not set");
        return nullptr;
    }
    // Built first, so any failed step's early return destroys it and frees whatever exists so far;
    // with no reader started, nothing is joined.
    auto connection = std::make_unique<Connection>(std::move(clock));
    connection->display = wl_display_connect(socket.constData());
    if (!connection->display) {
        error = QStringLiteral("no compositor at %1: %2")
                    .arg(QString::fromLocal8Bit(socket), QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }

    // Registry names of the globals found, 0 meaning none seen; a later notifier or KDE idle
    // announcement overwrites an earlier one.
    struct Globals {
        uint32_t seat = 0;
        uint32_t notifier = 0;
        uint32_t kdeIdle = 0;
    } globals;
    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry*, uint32_t id, const char* interface, uint32_t) {
            auto* found = static_cast<Globals*>(data);
            // The first seat is the user's.
            if (!found->seat && std::strcmp(interface, wl_seat_interface.name) == 0)
                found->seat = id;
            else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0)
                found->notifier = id;
            else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0)
                found->kdeIdle = id;
        },
        [](void*, wl_registry*, uint32_t) {}};
    // One deadline covers both round trips: with the default 200 ms, if listing the globals takes
    // 150 ms the confirmation gets 50 ms.
    const QDeadlineTimer deadline(setupTimeoutMs);
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &registryListener, &globals);
    if (!roundtrip(connection->display, deadline)) {
        error = QStringLiteral("the compositor did not list its globals");
        return nullptr;
    }
    // A seat and at least one of the two idle protocols are required; only a missing seat gives
    // the seat message.
    if (!globals.seat || (!globals.notifier && !globals.kdeIdle)) {
        error = globals.seat ? QStringLiteral("the compositor offers no idle notifications")
                             : QStringLiteral("the compositor offers no seat");
        return nullptr;
    }

    // Version 1 of each is all this needs.
    Connection* c = connection.get();
    c->seat =
        static_cast<wl_seat*>(wl_registry_bind(c->registry, globals.seat, &wl_seat_interface, 1));
    if (globals.notifier) {
        // The standard protocol first. Debian's sway 1.7 (wlroots 0.15) has only KDE's, which
        // says the same: "idle" after the timeout without input, counted from the request,
        // "resumed" at the next input.
        static const ext_idle_notification_v1_listener listener = {
            [](void* data, ext_idle_notification_v1*) { static_cast<Connection*>(data)->idled(); },
            [](void* data, ext_idle_notification_v1*) {
                static_cast<Connection*>(data)->resumed();
            }};
        c->protocol = ext_idle_notifier_v1_interface.name;
        c->notifier = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(c->registry, globals.notifier, &ext_idle_notifier_v1_interface, 1));
        // The compositor counts notificationTimeoutMs without input before sending "idled".
        c->notification =
            ext_idle_notifier_v1_get_idle_notification(c->notifier, notificationTimeoutMs, c->seat);
        // The listener's data is the Connection, kept alive by the source that open() returns.
        ext_idle_notification_v1_add_listener(c->notification, &listener, c);
    } else {
        static const org_kde_kwin_idle_timeout_listener listener = {
            [](void* data, org_kde_kwin_idle_timeout*) { static_cast<Connection*>(data)->idled(); },
            [](void* data, org_kde_kwin_idle_timeout*) {
                static_cast<Connection*>(data)->resumed();
            }};
        c->protocol = org_kde_kwin_idle_interface.name;
        c->kdeIdle = static_cast<org_kde_kwin_idle*>(
            wl_registry_bind(c->registry, globals.kdeIdle, &org_kde_kwin_idle_interface, 1));
        c->kdeTimeout =
            org_kde_kwin_idle_get_idle_timeout(c->kdeIdle, c->seat, notificationTimeoutMs);
        org_kde_kwin_idle_timeout_add_listener(c->kdeTimeout, &listener, c);
    }
    // The compositor has taken the request (or refused it with a protocol error) once this
    // returns.
    if (!roundtrip(connection->display, deadline)) {
        error = QStringLiteral("the compositor refused the idle notification");
        return nullptr;
    }

    // Created only after the set-up succeeded; only the reader and the destructor use it.
    connection->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->stopFd < 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    // Started last: from here on only this thread reads the display.
    connection->reader = std::thread(&Connection::readEvents, connection.get());
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<WaylandIdleTimeSource>(new WaylandIdleTimeSource(std::move(connection)));
}

WaylandIdleTimeSource::WaylandIdleTimeSource(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
}

WaylandIdleTimeSource::~WaylandIdleTimeSource() = default;

std::optional<double> WaylandIdleTimeSource::idleSeconds()
{
    // Never touches the display, so it cannot block on the compositor, only briefly on the
    // reader's lock.
    std::lock_guard lock(m_connection->mutex);
    return m_connection->tracker.idleSeconds();
}

QString WaylandIdleTimeSource::name() const
{
    // protocol is set in both binding branches before any source is returned, so it is never null
    // here.
    return QStringLiteral("Wayland %1").arg(QLatin1String(m_connection->protocol));
}
