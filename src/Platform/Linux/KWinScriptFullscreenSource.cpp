/*
 * Loads a KWin script into whichever process owns org.kde.KWin and serves the full-screen windows
 * that script reports. The constructor exports this object, watches the name and asks for its
 * current owner. Every owner change bumps m_ownerGeneration, drops the stored windows and runs the
 * unloadScript, loadScript, start chain through callScripting, whose callbacks are skipped once
 * the generation has moved on. Report takes JSON only from the current owner and stores the parsed
 * list under m_mutex. fullscreenWindows copies that list under the same lock and names each
 * window, and failures go through unavailable, which logs once until a start succeeds.
 */
#include "Platform/Linux/KWinScriptFullscreenSource.h"

#include "Platform/Linux/DesktopEntryCatalogue.h"
#include "Platform/Linux/DesktopEntryName.h"
#include "Platform/Linux/LinuxLog.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <cmath>

namespace {
const QString scriptingPath = QStringLiteral("/Scripting");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
// Every reply comes back through the event loop; this only bounds how long a KWin that never
// answers keeps a call pending.
constexpr int callTimeoutMs = 10000;
// X11 root coordinates are 16-bit.
constexpr double maxCoordinate = 32767;

// Accepts only a JSON number that is a whole value within [low, 32767]: 1920 gives 1920, while
// 10.5, a string or 40000 give std::nullopt. Widths and heights pass low 1, so a zero-sized window
// is rejected.
std::optional<int> coordinate(const QJsonValue& value, double low)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < low || number > maxCoordinate)
        return std::nullopt;
    return int(number);
}

QString name(const QJsonValue& value)
{
    const QString text = value.toString();
    // A name longer than maxNameLength becomes empty rather than being cut, and a value that is
    // not a string also reads as empty.
    return text.size() <= KWinScriptFullscreenSource::maxNameLength ? text : QString();
}

// Serialises the one-element array [text] compactly and strips the brackets, leaving a quoted,
// escaped string literal. For text a"b the array serialises as ["a\"b"] and the result is "a\"b"
// with its quotes, ready to paste into the script.
QString jsString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}
} // namespace

std::optional<std::vector<KWinScriptFullscreenSource::ReportedWindow>>
KWinScriptFullscreenSource::parseReport(const QString& json)
{
    // The limit is checked in UTF-16 units, before any conversion or parsing.
    if (json.size() > maxReportLength)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // Malformed JSON and a top-level object both fail here. An empty array passes and means no
    // full-screen windows, which is not the same as std::nullopt.
    if (!document.isArray())
        return std::nullopt;
    std::vector<ReportedWindow> windows;
    const QJsonArray list = document.array();
    for (const QJsonValue& value : list) {
        // Entries past maxWindows are ignored, and only entries that were kept count toward the
        // limit.
        if (qsizetype(windows.size()) == maxWindows)
            break;
        // A non-object entry becomes an empty object, so it fails the checks below and is skipped
        // rather than failing the whole report.
        const QJsonObject object = value.toObject();
        const QJsonValue pidValue = object.value(u"pid");
        const double pid = pidValue.toDouble();
        const std::optional<int> x = coordinate(object.value(u"x"), -maxCoordinate);
        const std::optional<int> y = coordinate(object.value(u"y"), -maxCoordinate);
        const std::optional<int> width = coordinate(object.value(u"width"), 1);
        const std::optional<int> height = coordinate(object.value(u"height"), 1);
        // The pid must be a whole number from 1 to the qint32 maximum, and all four geometry
        // fields must pass coordinate; otherwise only this entry is skipped.
        if (!pidValue.isDouble() || std::trunc(pid) != pid || pid < 1 ||
            pid > std::numeric_limits<qint32>::max() || !x || !y || !width || !height)
            continue;
        windows.push_back(
            {qint64(pid), QRect(*x, *y, *width, *height), name(object.value(u"resourceClass")),
             name(object.value(u"resourceName")), name(object.value(u"desktopFileName"))});
    }
    return windows;
}

bool KWinScriptFullscreenSource::wanted()
{
    bool kde = false;
    // XDG_CURRENT_DESKTOP may list several colon-separated names, such as ubuntu:KDE; any one
    // matching KDE case-insensitively counts.
    for (const QByteArray& desktop : qgetenv("XDG_CURRENT_DESKTOP").split(':'))
        kde = kde || desktop.compare("KDE", Qt::CaseInsensitive) == 0;
    return kde && (qgetenv("XDG_SESSION_TYPE") == "wayland" ||
                   !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

std::shared_ptr<KWinScriptFullscreenSource>
KWinScriptFullscreenSource::startIfWanted(std::shared_ptr<const DesktopEntryCatalogue> catalogue)
{
    if (!wanted()) {
        qCInfo(lcLinuxWindows) << "Not Plasma under Wayland: no KWin script";
        return nullptr;
    }
    // The deleter deletes at once on the object's own thread and otherwise posts deleteLater. A
    // last reference dropped on a background thread therefore still destroys the QObject on its
    // own thread.
    return std::shared_ptr<KWinScriptFullscreenSource>(
        new KWinScriptFullscreenSource(
            QDBusConnection::sessionBus(), std::move(catalogue),
            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)),
        [](KWinScriptFullscreenSource* source) {
            if (QThread::currentThread() == source->thread())
                delete source;
            else
                source->deleteLater();
        });
}

KWinScriptFullscreenSource::KWinScriptFullscreenSource(
    QDBusConnection bus, std::shared_ptr<const DesktopEntryCatalogue> catalogue, QString runtimeDir,
    QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_catalogue(std::move(catalogue))
{
    // With no runtime directory m_scriptPath stays empty, so every writeScript fails and each
    // owner ends in unavailable.
    if (!runtimeDir.isEmpty())
        m_scriptPath = runtimeDir + QStringLiteral("/ostavel-kwin-fullscreen.js");
    // Only scriptable slots, here Report, are exported on objectPath.
    m_exported = m_bus.isConnected() &&
                 m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    // Without the export no watcher is made and no owner is asked, so fullscreenWindows answers
    // std::nullopt for the object's whole life.
    if (!m_exported) {
        unavailable(QStringLiteral("cannot take reports on the session bus"));
        return;
    }
    // Each new KWin (a restart, a crash) gets the script again.
    m_watcher =
        new QDBusServiceWatcher(kwinService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << kwinService;
    // Captured so that a serviceOwnerChanged arriving before this reply, which bumps the
    // generation, wins over it.
    const quint64 generation = m_ownerGeneration;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, generation](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                // A change of owner seen since then is newer than this answer.
                if (generation != m_ownerGeneration)
                    return;
                const QDBusPendingReply<QString> reply = *watcher;
                // An error reply, as when nobody owns the name, is treated like an empty owner and
                // ends in unavailable.
                ownerChanged(reply.isError() ? QString() : reply.value());
            });
}

KWinScriptFullscreenSource::~KWinScriptFullscreenSource()
{
    // Sent without waiting for an answer: quitting never waits on KWin.
    if (m_loaded) {
        // Addressed to the unique name the script was loaded into, not to org.kde.KWin, which may
        // by now belong to another process.
        QDBusMessage unload = QDBusMessage::createMethodCall(m_owner, scriptingPath,
                                                             scriptingInterface, "unloadScript");
        unload << scriptName;
        // Asks the bus daemon not to activate any service for this call.
        unload.setAutoStartService(false);
        m_bus.send(unload);
    }
    if (m_exported)
        m_bus.unregisterObject(objectPath);
    // The script file is removed whether or not it was ever loaded.
    if (!m_scriptPath.isEmpty())
        QFile::remove(m_scriptPath);
}

std::optional<std::vector<WindowInfo>> KWinScriptFullscreenSource::fullscreenWindows()
{
    std::optional<std::vector<ReportedWindow>> reported;
    {
        QMutexLocker lock(&m_mutex);
        // Copied under the lock so that the naming below, which consults the catalogue, runs
        // without holding it.
        reported = m_windows;
    }
    if (!reported)
        return std::nullopt;
    std::vector<WindowInfo> windows;
    windows.reserve(reported->size());
    for (const ReportedWindow& window : *reported)
        windows.push_back({window.pid, applicationName(window), window.output});
    return windows;
}

QString KWinScriptFullscreenSource::applicationName(const ReportedWindow& window) const
{
    QString id = window.desktopFileName;
    // A trailing .desktop, 8 characters, is cut: org.kde.konsole.desktop becomes org.kde.konsole.
    if (id.endsWith(u".desktop"))
        id.chop(8);
    // A Wayland client's resource name is its executable's.
    return desktopEntryName(m_catalogue.get(), {id}, {window.resourceName, window.resourceClass},
                            window.resourceClass);
}

void KWinScriptFullscreenSource::Report(const QString& json)
{
    // The bus daemon fills in the sender: only the KWin we loaded the script into is heard.
    if (!calledFromDBus() || m_owner.isEmpty() || message().service() != m_owner)
        return;
    // A report that does not parse leaves the previous list in place and emits nothing.
    std::optional<std::vector<ReportedWindow>> windows = parseReport(json);
    if (!windows)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_windows = std::move(windows);
    }
    // Emitted only for an accepted report, after the lock is released.
    emit reported();
}

void KWinScriptFullscreenSource::ownerChanged(const QString& owner)
{
    // Bumped first so that every reply still pending for the previous owner is dropped, whether it
    // came from callScripting or from the constructor's GetNameOwner.
    ++m_ownerGeneration;
    m_owner = owner;
    // Cleared so the destructor never asks a new owner to unload a script that was loaded into the
    // old one.
    m_loaded = false;
    {
        // What the previous KWin said is gone with it.
        QMutexLocker lock(&m_mutex);
        m_windows.reset();
    }
    // An empty owner means the name has no owner now; the next owner change starts loading again.
    if (owner.isEmpty())
        unavailable(QStringLiteral("no org.kde.KWin on the session bus"));
    else
        load();
}

void KWinScriptFullscreenSource::load()
{
    if (!writeScript()) {
        unavailable(QStringLiteral("cannot write the script"));
        return;
    }
    // A script of that name left by an Ostavel that crashed would report to nobody; loading
    // under a taken name fails.
    callScripting("unloadScript", {scriptName}, [this](const QDBusPendingCall&) {
        callScripting("loadScript", {m_scriptPath, scriptName},
                      [this](const QDBusPendingCall& call) {
                          const QDBusPendingReply<int> id = call;
                          // loadScript answers with an id; an error reply or a negative id means
                          // the script was not taken.
                          if (id.isError() || id.value() < 0) {
                              unavailable(QStringLiteral("KWin did not load the script"));
                              return;
                          }
                          // Set before start is called, so the destructor unloads the script even
                          // if start fails.
                          m_loaded = true;
                          callScripting("start", {}, [this](const QDBusPendingCall& started) {
                              if (started.isError())
                                  unavailable(QStringLiteral("KWin did not start the script"));
                              else
                                  m_reportedUnavailable = false;
                          });
                      });
    });
}

bool KWinScriptFullscreenSource::writeScript()
{
    // Without a path, writing fails at once.
    if (m_scriptPath.isEmpty())
        return false;
    QFile resource(QStringLiteral(":/ostavel/kwin/kwin-fullscreen.js"));
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    QString script = QString::fromUtf8(resource.readAll());
    // The placeholders become this connection's unique name and the object path as JavaScript
    // string literals, so the script calls back this exact object.
    script.replace(QStringLiteral("OSTAVEL_SERVICE"), jsString(m_bus.baseService()));
    script.replace(QStringLiteral("OSTAVEL_PATH"), jsString(objectPath));
    // Replaced whole, never written through a link that something put in its place.
    QSaveFile file(m_scriptPath);
    // QSaveFile writes to a temporary file and only commit puts it in place. The owner-only
    // permissions are set before the content is written, and any failing step makes this return
    // false.
    return file.open(QIODevice::WriteOnly) &&
           file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           file.write(script.toUtf8()) >= 0 && file.commit();
}

void KWinScriptFullscreenSource::callScripting(const QString& method, const QVariantList& arguments,
                                               std::function<void(const QDBusPendingCall&)> then)
{
    // To the owner's unique name: the script lands in the KWin whose reports are taken.
    QDBusMessage call =
        QDBusMessage::createMethodCall(m_owner, scriptingPath, scriptingInterface, method);
    call.setArguments(arguments);
    call.setAutoStartService(false);
    // The generation at sending time; the reply counts only if no owner change has happened since.
    const quint64 generation = m_ownerGeneration;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, generation, then = std::move(then)](QDBusPendingCallWatcher*) {
                // The watcher is released whether or not the callback runs.
                watcher->deleteLater();
                if (generation == m_ownerGeneration)
                    then(*watcher);
            });
}

void KWinScriptFullscreenSource::unavailable(const QString& why)
{
    // While a failure is already logged, further ones stay silent until a successful start in load
    // clears the flag.
    if (m_reportedUnavailable)
        return;
    m_reportedUnavailable = true;
    qCWarning(lcLinuxWindows).noquote()
        << QStringLiteral("KWin reports no full-screen windows (%1): only X11 windows are seen")
               .arg(why);
}
