#include "Platform/Linux/WaylandIdleTimeSource.h"

#include "Platform/Linux/IdleNotificationTracker.h"

#include "ext-idle-notify-v1-client-protocol.h"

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
    bool done = false;
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, &done);
    bool ok = true;
    while (ok && !done) {
        if (wl_display_prepare_read(display) != 0) {
            ok = wl_display_dispatch_pending(display) >= 0;
            continue;
        }
        // A few requests never fill the socket's buffer; a flush that fails is a broken link.
        const int remaining = int(deadline.remainingTime());
        if (remaining == 0 || wl_display_flush(display) < 0) {
            wl_display_cancel_read(display);
            ok = false;
            continue;
        }
        pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
        const int ready = poll(&fd, 1, remaining);
        if (ready != 1) {
            wl_display_cancel_read(display);
            ok = ready < 0 && errno == EINTR;
            continue;
        }
        ok = wl_display_read_events(display) >= 0 && wl_display_dispatch_pending(display) >= 0;
    }
    wl_callback_destroy(callback);
    return ok;
}

} // namespace

struct WaylandIdleTimeSource::Connection {
    explicit Connection(std::shared_ptr<const Clock> clock)
        : tracker(std::move(clock), notificationTimeoutMs / 1000.0)
    {
    }
    ~Connection();
    void readEvents();
    void lose();

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    // Written once to end the reader.
    int stopFd = -1;
    std::thread reader;
    std::mutex mutex;
    IdleNotificationTracker tracker; // under mutex
};

WaylandIdleTimeSource::Connection::~Connection()
{
    if (reader.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(stopFd, &one, sizeof one);
        reader.join();
    }
    if (notification)
        ext_idle_notification_v1_destroy(notification);
    if (notifier)
        ext_idle_notifier_v1_destroy(notifier);
    if (seat)
        wl_seat_destroy(seat);
    if (registry)
        wl_registry_destroy(registry);
    if (display)
        wl_display_disconnect(display);
    if (stopFd >= 0)
        close(stopFd);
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
    const QByteArray socket = socketName.isEmpty() ? qgetenv("WAYLAND_DISPLAY") : socketName;
    if (socket.isEmpty()) {
        // libwayland would try "wayland-0"; only a session that names its compositor is asked.
        error = QStringLiteral("WAYLAND_DISPLAY is not set");
        return nullptr;
    }
    auto connection = std::make_unique<Connection>(std::move(clock));
    connection->display = wl_display_connect(socket.constData());
    if (!connection->display) {
        error = QStringLiteral("no compositor at %1: %2")
                    .arg(QString::fromLocal8Bit(socket), QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }

    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry* registry, uint32_t id, const char* interface, uint32_t) {
            auto* c = static_cast<Connection*>(data);
            // Version 1 of both is all this needs; the first seat is the user's.
            if (!c->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
                c->seat =
                    static_cast<wl_seat*>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
            } else if (!c->notifier &&
                       std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
                c->notifier = static_cast<ext_idle_notifier_v1*>(
                    wl_registry_bind(registry, id, &ext_idle_notifier_v1_interface, 1));
            }
        },
        [](void*, wl_registry*, uint32_t) {}};
    const QDeadlineTimer deadline(setupTimeoutMs);
    connection->registry = wl_display_get_registry(connection->display);
    wl_registry_add_listener(connection->registry, &registryListener, connection.get());
    if (!roundtrip(connection->display, deadline)) {
        error = QStringLiteral("the compositor did not list its globals");
        return nullptr;
    }
    if (!connection->notifier || !connection->seat) {
        error = QStringLiteral("the compositor offers no %1")
                    .arg(connection->notifier
                             ? QStringLiteral("seat")
                             : QString::fromLatin1(ext_idle_notifier_v1_interface.name));
        return nullptr;
    }

    static const ext_idle_notification_v1_listener notificationListener = {
        [](void* data, ext_idle_notification_v1*) {
            auto* c = static_cast<Connection*>(data);
            std::lock_guard lock(c->mutex);
            c->tracker.idled();
        },
        [](void* data, ext_idle_notification_v1*) {
            auto* c = static_cast<Connection*>(data);
            std::lock_guard lock(c->mutex);
            c->tracker.resumed();
        }};
    connection->notification = ext_idle_notifier_v1_get_idle_notification(
        connection->notifier, notificationTimeoutMs, connection->seat);
    ext_idle_notification_v1_add_listener(connection->notification, &notificationListener,
                                          connection.get());
    // The compositor has taken the request (or refused it with a protocol error) once this
    // returns.
    if (!roundtrip(connection->display, deadline)) {
        error = QStringLiteral("the compositor refused the idle notification");
        return nullptr;
    }

    connection->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (connection->stopFd < 0) {
        error = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    connection->reader = std::thread(&Connection::readEvents, connection.get());
    return std::unique_ptr<WaylandIdleTimeSource>(new WaylandIdleTimeSource(std::move(connection)));
}

WaylandIdleTimeSource::WaylandIdleTimeSource(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
}

WaylandIdleTimeSource::~WaylandIdleTimeSource() = default;

std::optional<double> WaylandIdleTimeSource::idleSeconds()
{
    std::lock_guard lock(m_connection->mutex);
    return m_connection->tracker.idleSeconds();
}

QString WaylandIdleTimeSource::name() const
{
    return QStringLiteral("Wayland ext_idle_notifier_v1");
}
