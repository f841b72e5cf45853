/*
 * Lists an X display's managed windows by reading the window manager's client list from the root
 * and then asking, for every listed window, its attributes, geometry, root position and five
 * properties, with all requests sent before any reply is read. Each call borrows a Connection
 * through acquire() and hands it back through release(). A Connection holds the interned atoms,
 * the root, an optional Xlib display for X-Resource, and the last answer with the windows whose
 * events it selected. windows() first drains pending events and reuses the stored answer when none
 * matters; otherwise it walks again, fills EwmhWindowProperties per window, looks up missing pids
 * through X-Resource and keeps what toWindowInfo() accepts.
 */
#include "Platform/Linux/X11WindowList.h"

#include "Platform/Linux/EwmhWindowProperties.h"
#include "Platform/Linux/LinuxLog.h"
#include "Platform/Linux/XcbReply.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <optional>
#include <xcb/xcb.h>
// After xcb: Xlib's macros (None, Success, ...) would clash with names used above.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>

namespace {
// Indexes both atomNames and Connection::atoms, so the enum and the name table must stay in the
// same order; AtomCount sizes both arrays.
enum AtomIndex {
    ClientListStacking,
    ClientList,
    WmPid,
    WmState,
    WmStateHidden,
    WmWindowType,
    WmWindowTypeDesktop,
    WmWindowTypeDock,
    GtkFrameExtents,
    CurrentDesktop,
    ShowingDesktop,
    WmDesktop,
    IcccmWmState,
    AtomCount
};

constexpr const char* atomNames[AtomCount] = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CLIENT_LIST",
    "_NET_WM_PID",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_GTK_FRAME_EXTENTS",
    "_NET_CURRENT_DESKTOP",
    "_NET_SHOWING_DESKTOP",
    "_NET_WM_DESKTOP",
    "WM_STATE",
};

// Returns the 32-bit items of a property reply, or nothing when the reply is missing or has
// another format; the value length is in bytes, so a format-32 reply of 12 bytes gives 3 items.
std::vector<quint32> values32(const xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<quint32>(data, data + count);
}

// An atom the server did not intern (XCB_ATOM_NONE) never counts as found, whatever the list
// holds.
bool containsAtom(const std::vector<quint32>& atoms, xcb_atom_t atom)
{
    return atom != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Reads the process's short command name from /proc, trimmed of its trailing newline; empty when
// the process is gone or the file cannot be opened.
QString processName(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}
} // namespace

// One X connection and everything tied to it; the destructor closes the Xlib display before the
// xcb connection.
struct X11WindowList::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t atoms[AtomCount] = {};
    // For the X-Resource extension, which Debian packages for Xlib only; opened the first time a
    // window lacks _NET_WM_PID, then kept with this connection.
    Display* resources = nullptr;
    // Set on the first clientPids() call, so a failed open or a missing extension is tried only
    // once per connection.
    bool resourcesTried = false;

    ~Connection()
    {
        if (resources)
            XCloseDisplay(resources);
        if (connection)
            xcb_disconnect(connection);
    }

    // The processes of the X clients that made `windows`, in one request; 0 where the server
    // does not know it (a remote client, or no X-Resource 1.2).
    std::vector<qint64> clientPids(const QByteArray& displayName,
                                   const std::vector<xcb_window_t>& windows)
    {
        // One slot per asked window, in the same order, so the caller maps results back by index.
        std::vector<qint64> pids(windows.size(), 0);
        if (!resourcesTried) {
            resourcesTried = true;
            // A second connection, through Xlib, to the same display; a null name lets Xlib take
            // $DISPLAY.
            resources = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
            int eventBase = 0, errorBase = 0, major = 0, minor = 0;
            // The display is kept only when the extension answers at version 1.2 or later: 1.1 is
            // closed again, 2.0 is kept.
            if (resources && !(XResQueryExtension(resources, &eventBase, &errorBase) &&
                               XResQueryVersion(resources, &major, &minor) &&
                               (major > 1 || (major == 1 && minor >= 2)))) {
                XCloseDisplay(resources);
                resources = nullptr;
            }
        }
        if (!resources || windows.empty())
            return pids;

        // One spec per window, each asking only for the PID of the client that created it.
        std::vector<XResClientIdSpec> queries;
        queries.reserve(windows.size());
        for (xcb_window_t window : windows)
            queries.push_back({window, XRES_CLIENT_ID_PID_MASK});
        long count = 0;
        XResClientIdValue* values = nullptr;
        // A nonzero status leaves every entry at 0.
        if (XResQueryClientIds(resources, long(queries.size()), queries.data(), &count, &values) !=
            0)
            return pids;
        // The server answers per client, naming it by its resource base: the window id with the
        // resource bits cleared.
        const quint32 resourceMask = xcb_get_setup(connection)->resource_id_mask;
        for (long i = 0; i < count; ++i) {
            const pid_t pid = XResGetClientPid(&values[i]);
            if (pid <= 0)
                continue;
            const auto& [client, length, value] = values[i];
            for (size_t w = 0; w < windows.size(); ++w) {
                // Several windows can share one client, so each answer is matched against every
                // window; with mask 0x001fffff, windows 0x04a00003 and 0x04a00010 both reduce to
                // base 0x04a00000.
                if ((windows[w] & ~resourceMask) == (client.client & ~resourceMask))
                    pids[w] = pid;
            }
        }
        // Frees the array Xlib allocated for the answer; reached only when the query succeeded.
        XResClientIdsDestroy(count, values);
        return pids;
    }

    // Once xcb reports an error the connection stays unusable, so release() drops it rather than
    // pooling it.
    bool broken() const { return xcb_connection_has_error(connection) != 0; }

    // Root property changes reach this connection from now on; false if the server refused.
    bool watchRoot()
    {
        // Only property changes are selected on the root; event masks are per client, so other
        // clients' selections on the root are unaffected.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // A checked request, so a refusal comes back here as an error instead of arriving later in
        // the event queue.
        XcbReply<xcb_generic_error_t> error(xcb_request_check(
            connection,
            xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask)));
        return !error;
    }

    // Takes in every pending event without waiting; true if one could change the answer.
    bool windowsChanged()
    {
        bool changed = false;
        // xcb_poll_for_event returns null once the queue is empty, which ends the loop without
        // blocking.
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
            // The top bit marks events sent by another client; masking it lets a window manager's
            // synthetic events count as their real kind.
            switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* notify =
                    reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                if (notify->window == root)
                    changed = changed || notify->atom == atoms[ClientListStacking] ||
                              notify->atom == atoms[ClientList] ||
                              notify->atom == atoms[CurrentDesktop] ||
                              notify->atom == atoms[ShowingDesktop];
                else if (watched.contains(notify->window))
                    // Titles and user times change all the time and are never read; a window
                    // sent to another desktop or iconified is unmapped by its frame.
                    changed =
                        changed || notify->atom == atoms[WmPid] || notify->atom == atoms[WmState] ||
                        notify->atom == atoms[WmWindowType] ||
                        notify->atom == atoms[GtkFrameExtents] ||
                        notify->atom == atoms[WmDesktop] || notify->atom == atoms[IcccmWmState] ||
                        notify->atom == XCB_ATOM_WM_CLASS;
                break;
            }
            case XCB_CONFIGURE_NOTIFY:
            case XCB_MAP_NOTIFY:
            case XCB_UNMAP_NOTIFY:
            case XCB_DESTROY_NOTIFY:
            case XCB_REPARENT_NOTIFY:
            case XCB_GRAVITY_NOTIFY:
            case XCB_CIRCULATE_NOTIFY: {
                // All of these carry the window whose structure changed in the same place; a
                // moved frame reaches its client as the window manager's synthetic event.
                const auto* notify = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
                // Only windows listed at the last walk count; the root's structure events are
                // never selected.
                changed = changed || watched.contains(notify->window);
                break;
            }
            default:
                // Errors for windows that went away between the list and the requests.
                break;
            }
        }
        return changed;
    }

    // Whether events keep this connection's last answer current; set once at connection.
    bool watching = false;
    // Copied out by each call that skips the walk.
    std::optional<std::vector<WindowInfo>> lastAnswer;
    // Windows whose events this connection selected; replaced by each walk's list, so a window
    // that left the client list stops counting.
    QSet<xcb_window_t> watched;
    // Calls answered from lastAnswer since the last walk, compared with roundsBetweenWalks.
    int roundsSinceWalk = 0;

    // Tries the stacking list first and falls back to the plain one; a missing property or a reply
    // of another type moves on, and when both fail the list is empty. Up to 65536 items are asked
    // for.
    std::vector<xcb_window_t> clientList() const
    {
        for (AtomIndex list : {ClientListStacking, ClientList}) {
            const xcb_get_property_cookie_t cookie =
                xcb_get_property(connection, 0, root, atoms[list], XCB_ATOM_WINDOW, 0, 1u << 16);
            XcbReply<xcb_get_property_reply_t> reply(
                xcb_get_property_reply(connection, cookie, nullptr));
            if (reply && reply->type == XCB_ATOM_WINDOW)
                return values32(reply.get());
        }
        return {};
    }
};

X11WindowList::X11WindowList(QByteArray displayName)
    : m_displayName(std::move(displayName))
{
}

X11WindowList::~X11WindowList() = default;

// Takes a pooled idle connection when there is one; a new one is connected and set up outside the
// lock, so a slow connect does not hold up other callers.
std::unique_ptr<X11WindowList::Connection> X11WindowList::acquire()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<Connection> connection = std::move(m_idle.back());
            m_idle.pop_back();
            return connection;
        }
    }
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    // screenNumber receives the default screen named in the display name.
    connection->connection =
        xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), &screenNumber);
    // The warning is logged once, until a later connection succeeds and clears the flag.
    if (connection->broken()) {
        QMutexLocker lock(&m_mutex);
        if (!m_reportedUnavailable)
            qCWarning(lcLinuxWindows) << "No X display: full-screen windows cannot be seen";
        m_reportedUnavailable = true;
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->connection));
    // Steps the roots iterator to the default screen; a display name ":0.1" gives screenNumber 1
    // and one step.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return nullptr;
    connection->root = screens.data->root;

    // Every intern request is sent before any reply is read, so all atoms cost one round trip;
    // only_if_exists is 0, so the server creates names it does not know yet.
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection->connection, 0, uint16_t(qstrlen(atomNames[i])),
                                     atomNames[i]);
    for (int i = 0; i < AtomCount; ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection->connection, cookies[i], nullptr));
        // A missing reply leaves XCB_ATOM_NONE, which containsAtom never matches.
        connection->atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // Decided once per connection; when false, every windows() call walks.
    connection->watching = connection->watchRoot();
    QMutexLocker lock(&m_mutex);
    m_reportedUnavailable = false;
    return connection;
}

// A broken connection is destroyed here instead of pooled, so the next acquire() connects afresh.
void X11WindowList::release(std::unique_ptr<Connection> connection)
{
    if (!connection || connection->broken())
        return;
    QMutexLocker lock(&m_mutex);
    m_idle.push_back(std::move(connection));
}

std::vector<WindowInfo> X11WindowList::windows()
{
    std::unique_ptr<Connection> x = acquire();
    if (!x)
        return {};
    xcb_connection_t* c = x->connection;
    // Drained also when the answer is worked out anyway, so that nothing stale is left queued.
    const bool changed = x->windowsChanged();
    // The stored answer is reused only with events selected, a previous walk, no relevant event,
    // fewer than roundsBetweenWalks reuses and a healthy connection; with 30, the 29 calls after a
    // walk reuse it and the 30th walks.
    if (x->watching && x->lastAnswer && !changed && ++x->roundsSinceWalk < roundsBetweenWalks &&
        !x->broken()) {
        std::vector<WindowInfo> windows = *x->lastAnswer;
        release(std::move(x));
        return windows;
    }
    x->roundsSinceWalk = 0;
    std::vector<xcb_window_t> clients = x->clientList();
    // The stacking list runs bottom to top.
    std::reverse(clients.begin(), clients.end());

    // All requests for one window, sent in the first loop and answered in the second.
    struct Cookies {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t pid, state, type, extents, wmClass;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(clients.size());
    QSet<xcb_window_t> watched;
    for (xcb_window_t window : clients) {
        // Asked before its properties are read, so that any later change is reported.
        if (x->watching && !x->watched.contains(window)) {
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
        }
        // Collected even when not watching, but stored only when watching.
        watched.insert(window);
        // Reads from offset 0 up to `longs` 32-bit units of the given type; a property of another
        // type comes back without items, so values32 yields an empty list.
        auto property = [&](xcb_atom_t atom, xcb_atom_t type, uint32_t longs) {
            return xcb_get_property(c, 0, window, atom, type, 0, longs);
        };
        cookies.push_back({
            xcb_get_window_attributes(c, window),
            xcb_get_geometry(c, window),
            xcb_translate_coordinates(c, window, x->root, 0, 0),
            property(x->atoms[WmPid], XCB_ATOM_CARDINAL, 1),
            property(x->atoms[WmState], XCB_ATOM_ATOM, 64),
            property(x->atoms[WmWindowType], XCB_ATOM_ATOM, 64),
            property(x->atoms[GtkFrameExtents], XCB_ATOM_CARDINAL, 4),
            property(XCB_ATOM_WM_CLASS, XCB_ATOM_ANY, 256),
        });
    }

    std::vector<EwmhWindowProperties> found;
    found.reserve(clients.size());
    // Viewable windows without a pid, each paired with its index in `found`, for a single
    // X-Resource query.
    std::vector<xcb_window_t> withoutPid;
    std::vector<size_t> withoutPidIndex;
    // Every reply is collected, also for windows already rejected, so none is left queued.
    for (size_t i = 0; i < cookies.size(); ++i) {
        const Cookies& cookie = cookies[i];
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, cookie.attributes, nullptr));
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, cookie.geometry, nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> position(
            xcb_translate_coordinates_reply(c, cookie.position, nullptr));
        XcbReply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c, cookie.pid, nullptr));
        XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, cookie.state, nullptr));
        XcbReply<xcb_get_property_reply_t> type(xcb_get_property_reply(c, cookie.type, nullptr));
        XcbReply<xcb_get_property_reply_t> extents(
            xcb_get_property_reply(c, cookie.extents, nullptr));
        XcbReply<xcb_get_property_reply_t> wmClass(
            xcb_get_property_reply(c, cookie.wmClass, nullptr));

        EwmhWindowProperties properties;
        // Only viewable windows later get a client pid lookup or a process name.
        properties.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        properties.hiddenState = containsAtom(values32(state.get()), x->atoms[WmStateHidden]);
        const std::vector<quint32> types = values32(type.get());
        properties.desktopOrDock = containsAtom(types, x->atoms[WmWindowTypeDesktop]) ||
                                   containsAtom(types, x->atoms[WmWindowTypeDock]);
        // The geometry stays unset when either reply is missing, as for a window destroyed during
        // the walk.
        if (geometry && position)
            properties.geometry =
                QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
        properties.frameExtents = values32(extents.get());
        properties.pidProperty = values32(pid.get());
        // WM_CLASS is kept as raw bytes, and only in 8-bit format.
        if (wmClass && wmClass->format == 8)
            properties.wmClass =
                QByteArray(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                           xcb_get_property_value_length(wmClass.get()));
        if (properties.viewable && !properties.pid()) {
            withoutPid.push_back(clients[i]);
            withoutPidIndex.push_back(found.size());
        }
        found.push_back(std::move(properties));
    }
    if (!withoutPid.empty()) {
        const std::vector<qint64> pids = x->clientPids(m_displayName, withoutPid);
        // pids lines up with withoutPid, and withoutPidIndex maps each entry back into `found`.
        for (size_t i = 0; i < pids.size(); ++i) {
            if (pids[i] > 0)
                found[withoutPidIndex[i]].clientPid = pids[i];
        }
    }

    std::vector<WindowInfo> windows;
    windows.reserve(found.size());
    for (EwmhWindowProperties& properties : found) {
        // The /proc name is read only for viewable windows that have a pid but no WM_CLASS.
        if (properties.wmClass.isEmpty() && properties.pid() && properties.viewable)
            properties.processName = processName(*properties.pid());
        if (std::optional<WindowInfo> info = properties.toWindowInfo())
            windows.push_back(std::move(*info));
    }
    // Without watching, nothing is stored and the next call walks again.
    if (x->watching) {
        x->watched = std::move(watched);
        x->lastAnswer = windows;
    }
    release(std::move(x));
    return windows;
}
