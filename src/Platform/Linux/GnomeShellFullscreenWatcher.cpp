/*
 * Tracks which connections own the extension's bus name and org.gnome.Shell, and while a single
 * connection owns both, asks it for the full-screen windows at each of its change signals and
 * stores the parsed answer in the shared source. Initial owner lookups and owner-change
 * notifications both end in followOwners, which picks the reporter; a new reporter bumps the
 * epoch, so answers still in flight from an earlier one are dropped. ask keeps at most one
 * question in flight. Error and malformed replies, and any time without a reporter, set the source
 * to std::nullopt.
 */
#include "Platform/Linux/GnomeShellFullscreenWatcher.h"

#include "Platform/Linux/LinuxLog.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

const QString GnomeShellFullscreenWatcher::serviceName =
    QStringLiteral("com.ostavel.ShellFullscreen");
const QString GnomeShellFullscreenWatcher::objectPath =
    QStringLiteral("/com/ostavel/ShellFullscreen");
const QString GnomeShellFullscreenWatcher::interfaceName =
    QStringLiteral("com.ostavel.ShellFullscreen");
const QString GnomeShellFullscreenWatcher::extensionUuid =
    QStringLiteral("ostavel-fullscreen@ostavel.com");

namespace {
const QString shellService = QStringLiteral("org.gnome.Shell");
const QString changedSignal = QStringLiteral("FullscreenWindowsChanged");

// Where the X11 walk misses windows that only the extension sees.
bool gnomeOnWayland()
{
    bool gnome = false;
    // Any element of the colon-separated list counts, so "ubuntu:GNOME" matches.
    for (const QByteArray& desktop : qgetenv("XDG_CURRENT_DESKTOP").split(':'))
        gnome = gnome || desktop == "GNOME";
    return gnome && (qgetenv("XDG_SESSION_TYPE") == "wayland" ||
                     !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

// Far beyond any real monitor, yet well inside int arithmetic on rectangles.
constexpr int maxCoordinate = 1 << 16;
} // namespace

GnomeShellFullscreenWatcher::GnomeShellFullscreenWatcher(
    std::shared_ptr<GnomeShellFullscreenSource> source, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_bus(std::move(bus))
    , m_extension{serviceName, {}, 0}
    , m_shell{shellService, {}, 0}
    , m_logOutages(gnomeOnWayland())
{
    // Starts with no answer, so the X11 walk decides until the shell has answered; without a bus
    // connection it stays so.
    m_source->setReports(std::nullopt);
    if (!m_bus.isConnected())
        return;
    m_owners = new QDBusServiceWatcher(this);
    m_owners->setConnection(m_bus);
    m_owners->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    // Owner changes are watched before the first lookups go out, so a change that lands during a
    // lookup bumps the counter and the lookup's answer is discarded.
    m_owners->setWatchedServices({serviceName, shellService});
    connect(m_owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& service, const QString&, const QString& newOwner) {
                ownerChanged(service, newOwner);
            });
    // Matched by path and interface alone: naming the service would make Qt look its owner up
    // synchronously. The sender is checked in the slot.
    m_bus.connect(QString(), objectPath, interfaceName, changedSignal, this,
                  SLOT(onChanged(QDBusMessage)));
    lookUpOwner(m_extension);
    lookUpOwner(m_shell);
}

GnomeShellFullscreenWatcher::~GnomeShellFullscreenWatcher()
{
    if (m_bus.isConnected())
        m_bus.disconnect(QString(), objectPath, interfaceName, changedSignal, this,
                         SLOT(onChanged(QDBusMessage)));
}

void GnomeShellFullscreenWatcher::lookUpOwner(Name& name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call << name.service;
    const QString service = name.service;
    // The count when asking: if ownerChanged bumps it before the reply comes, that reply is stale.
    const int changes = name.changes;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, service, changes](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                Name& asked = service == m_shell.service ? m_shell : m_extension;
                // The owner changed meanwhile, and the change says more.
                if (asked.changes != changes)
                    return;
                const QDBusMessage reply = finished->reply();
                QString owner;
                // An error reply, as when nobody owns the name or the call times out, leaves owner
                // empty: known, but unowned.
                if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1)
                    owner = reply.arguments().constFirst().toString();
                asked.owner = owner;
                followOwners();
            });
}

void GnomeShellFullscreenWatcher::ownerChanged(const QString& service, const QString& owner)
{
    Name& name = service == m_shell.service ? m_shell : m_extension;
    // The ternary maps any other service to the extension, so this check drops names that are not
    // watched.
    if (name.service != service)
        return;
    ++name.changes;
    name.owner = owner;
    followOwners();
}

void GnomeShellFullscreenWatcher::followOwners()
{
    // Nothing is decided until both owners are known, so the source stays empty meanwhile and
    // nothing is logged.
    if (!m_extension.owner || !m_shell.owner)
        return;
    // Both owned by :1.20 gives the reporter :1.20; the extension's name held by another
    // connection, or by nobody, gives empty.
    const QString reporter = !m_extension.owner->isEmpty() && *m_extension.owner == *m_shell.owner
                                 ? *m_extension.owner
                                 : QString();
    if (reporter != m_reporter) {
        m_reporter = reporter;
        ++m_epoch;
        // Clearing m_asking lets the new reporter be asked at once; the old question's answer
        // carries the old epoch and is ignored.
        m_asking = false;
        m_askAgain = false;
        // What an earlier shell said is no longer so.
        m_source->setReports(std::nullopt);
        if (!m_reporter.isEmpty())
            ask();
    }
    // Also runs when the reporter stays empty; the warning still appears only once per outage.
    if (m_reporter.isEmpty())
        setUnavailable();
}

// Anyone on the bus can send this signal; it only makes us ask the shell.
void GnomeShellFullscreenWatcher::onChanged(const QDBusMessage& signal)
{
    // service() is the sender's unique name, so only signals from the reporter's connection make
    // us ask.
    if (!m_reporter.isEmpty() && signal.service() == m_reporter)
        ask();
}

void GnomeShellFullscreenWatcher::ask()
{
    // Signals that come while a question is in flight only set m_askAgain, so however many come,
    // one more question follows the answer.
    if (m_asking) {
        m_askAgain = true;
        return;
    }
    m_asking = true;
    m_askAgain = false;
    // Asked of the shell's own connection, so only it can answer.
    QDBusMessage call = QDBusMessage::createMethodCall(m_reporter, objectPath, interfaceName,
                                                       QStringLiteral("GetFullscreenWindows"));
    call.setAutoStartService(false);
    const int epoch = m_epoch;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, epoch](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // An answer from an earlier reporter leaves m_asking and m_askAgain alone: they
                // belong to the current one.
                if (epoch != m_epoch)
                    return;
                m_asking = false;
                answered(finished->reply());
                // The answer is stored before asking again, so the source holds it while the next
                // question is pending.
                if (m_askAgain)
                    ask();
            });
}

void GnomeShellFullscreenWatcher::answered(const QDBusMessage& reply)
{
    std::optional<std::vector<GnomeShellFullscreenSource::Report>> reports = parseReply(reply);
    // An error or malformed reply counts as an outage: the source goes back to no answer.
    if (!reports) {
        setUnavailable();
        return;
    }
    m_source->setReports(std::move(reports));
    // Recovery is logged only after a logged outage.
    if (m_outageLogged)
        qCInfo(lcLinuxWindows).noquote()
            << "GNOME Shell extension" << extensionUuid << "answers again";
    m_outageLogged = false;
}

void GnomeShellFullscreenWatcher::setUnavailable()
{
    m_source->setReports(std::nullopt);
    // The warning is given on the first setUnavailable of an outage, and only on GNOME under
    // Wayland.
    if (m_outageLogged || !m_logOutages)
        return;
    m_outageLogged = true;
    qCWarning(lcLinuxWindows).noquote()
        << "GNOME Shell extension" << extensionUuid
        << "is not running or not answering: full-screen windows are seen through X11 only, which "
           "misses native "
           "Wayland windows (turn it on with: gnome-extensions enable"
        << extensionUuid + QLatin1Char(')');
}

std::optional<std::vector<GnomeShellFullscreenSource::Report>>
GnomeShellFullscreenWatcher::parseReply(const QDBusMessage& reply)
{
    // The signature must be exactly a(iiiisssi): x, y, width, height, three strings and the pid.
    if (reply.type() != QDBusMessage::ReplyMessage ||
        reply.signature() != QLatin1String("a(iiiisssi)") || reply.arguments().size() != 1)
        return std::nullopt;
    const QDBusArgument array = reply.arguments().constFirst().value<QDBusArgument>();
    std::vector<GnomeShellFullscreenSource::Report> reports;
    array.beginArray();
    // At most maxReports (16) structures are read, dropped ones included; any further entries are
    // ignored.
    for (int read = 0; read < maxReports && !array.atEnd(); ++read) {
        int x = 0, y = 0, width = 0, height = 0, pid = 0;
        QString wmClass, gtkApplicationId, sandboxedAppId;
        array.beginStructure();
        array >> x >> y >> width >> height >> wmClass >> gtkApplicationId >> sandboxedAppId >> pid;
        array.endStructure();
        // A 1920x1080 monitor at x = -1920 with pid 4242 passes; a zero width, a pid of 0, or an x
        // beyond 65536 drops the entry. The bounds keep x + width within int range.
        const bool sane = width > 0 && height > 0 && width <= maxCoordinate &&
                          height <= maxCoordinate && qAbs(x) <= maxCoordinate &&
                          qAbs(y) <= maxCoordinate && pid > 0;
        if (!sane)
            continue;
        reports.push_back({QRect(x, y, width, height), wmClass.left(maxTextLength),
                           gtkApplicationId.left(maxTextLength), sandboxedAppId.left(maxTextLength),
                           qint64(pid)});
    }
    // An empty array gives an empty vector: no full-screen windows, which is not the same as no
    // answer.
    return reports;
}
