#include "FakeDBusService.h"
#include "LogCapture.h"
#include "Platform/Linux/DesktopEntryCatalogue.h"
#include "Platform/Linux/GnomeShellFullscreenSource.h"
#include "Platform/Linux/GnomeShellFullscreenWatcher.h"
#include "SessionTools.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// One entry of the shell extension's reply, as the extension sends it.
struct ShellWindow {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QString wmClass;
    QString gtkApplicationId;
    QString sandboxedAppId;
    int pid = 0;
};
Q_DECLARE_METATYPE(ShellWindow)

QDBusArgument& operator<<(QDBusArgument& argument, const ShellWindow& w)
{
    argument.beginStructure();
    argument << w.x << w.y << w.width << w.height << w.wmClass << w.gtkApplicationId
             << w.sandboxedAppId << w.pid;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShellWindow& w)
{
    argument.beginStructure();
    argument >> w.x >> w.y >> w.width >> w.height >> w.wmClass >> w.gtkApplicationId >>
        w.sandboxedAppId >> w.pid;
    argument.endStructure();
    return argument;
}

namespace {
// The extension's names on the bus (extension.js).
const QString service = QStringLiteral("com.ostavel.ShellFullscreen");
const QString path = QStringLiteral("/com/ostavel/ShellFullscreen");
const QString interface = QStringLiteral("com.ostavel.ShellFullscreen");
const QString changed = QStringLiteral("FullscreenWindowsChanged");

void writeEntry(const QString& dir, const QString& id, const QString& name, const QString& exec)
{
    QFile file(dir + QLatin1Char('/') + id + QStringLiteral(".desktop"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                   .arg(name, exec)
                   .toUtf8());
}

QVariant reply(const QList<ShellWindow>& windows)
{
    return QVariant::fromValue(windows);
}

QStringList names(GnomeShellFullscreenSource& source)
{
    QStringList found;
    for (const WindowInfo& window : source.fullscreenWindows().value_or(std::vector<WindowInfo>{}))
        found << window.ownerName;
    return found;
}

int outages(const LogCapture& log)
{
    return int(log.lines().filter(QStringLiteral("is not running or not answering")).size());
}
} // namespace

// Only the shell's own connection is believed, whoever takes the extension's name; what it says
// is checked, capped and named after the applications' desktop entries; a garbled answer counts
// as no extension, and each outage is logged once, on GNOME only.
TEST(GnomeShellFullscreen, BelievesOnlyTheShellAndChecksWhatItSays)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under with-session.sh";
    qDBusRegisterMetaType<ShellWindow>();
    qDBusRegisterMetaType<QList<ShellWindow>>();
    QTemporaryDir apps;
    writeEntry(apps.path(), QStringLiteral("org.example.Player"), QStringLiteral("Player"),
               QStringLiteral("example-player"));
    writeEntry(apps.path(), QStringLiteral("org.example.Boxed"), QStringLiteral("Boxed Viewer"),
               QStringLiteral("flatpak run org.example.Boxed"));
    writeEntry(apps.path(), QStringLiteral("org.example.Native"), QStringLiteral("Native App"),
               QStringLiteral("native-app"));
    writeEntry(apps.path(), QStringLiteral("runner"), QStringLiteral("Test Runner"),
               QCoreApplication::applicationFilePath());
    auto catalogue = std::make_shared<DesktopEntryCatalogue>(QStringList{apps.path()});

    const int self = int(QCoreApplication::applicationPid());
    const QString longClass(400, u'w');
    QList<ShellWindow> windows{
        {0, 0, 1280, 800, "Player-class", "org.example.Player", "", 101},
        {1280, 0, 1024, 768, "boxed", "", "org.example.Boxed", 102},
        {0, 0, 1280, 800, "org.example.Native", "", "", 103},
        {0, 0, 1280, 800, "not-an-entry", "", "", self},
        {0, 0, 1280, 800, longClass, "", "", 104},
        {0, 0, 1280, 800, "", "", "", 105},
        {0, 0, 0, 800, "no-width", "", "", 106},
        {0, 0, 1280, -800, "upside-down", "", "", 107},
        {1 << 24, 0, 1280, 800, "far-away", "", "", 108},
        {0, 0, 1280, 800, "no-process", "", "", 0},
    };
    for (int i = 0; i < 100; ++i)
        windows << ShellWindow{0, 0, 1280, 800, "filler", "", "", 200 + i};

    FakeDBusService shell(QStringLiteral("org.gnome.Shell"), path, interface,
                          QStringLiteral("GetFullscreenWindows"), reply(windows));
    ASSERT_TRUE(shell.isRegistered());
    auto squatter = std::make_unique<FakeDBusService>(
        service, path, interface, QStringLiteral("GetFullscreenWindows"),
        reply({{0, 0, 1280, 800, "squatter", "", "", 300}}));
    ASSERT_TRUE(squatter->isRegistered());

    LogCapture log("com.ostavel.app.FullscreenBlocker");
    const auto restore = qScopeGuard(
        [desktop = qgetenv("XDG_CURRENT_DESKTOP"), session = qgetenv("XDG_SESSION_TYPE")] {
            qputenv("XDG_CURRENT_DESKTOP", desktop);
            qputenv("XDG_SESSION_TYPE", session);
        });
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    auto elsewhere = std::make_shared<GnomeShellFullscreenSource>(catalogue);
    GnomeShellFullscreenWatcher elsewhereWatcher(elsewhere);
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    auto source = std::make_shared<GnomeShellFullscreenSource>(catalogue);
    GnomeShellFullscreenWatcher watcher(source);
    // Both watchers asked the bus the same, the other one first: by this line both have heard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outages(log) > 0; }, 5000));
    for (int i = 0; i < 200; ++i)
        squatter->emitSignal(path, interface, changed, {});
    sessionBusRoundTrip();
    QTest::qWait(200);
    EXPECT_EQ(source->fullscreenWindows(), std::nullopt);
    EXPECT_EQ(squatter->calls(), 0) << "the squatter is not the shell";
    EXPECT_EQ(shell.calls(), 0);

    // The shell takes the name: its windows count, named by their entries.
    squatter.reset();
    ASSERT_TRUE(shell.ownAlso(service));
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->fullscreenWindows().has_value(); }, 5000));
    const std::vector<WindowInfo> found = *source->fullscreenWindows();
    // Sixteen entries read, four of them nonsense.
    ASSERT_EQ(found.size(), 12u);
    EXPECT_EQ(names(*source).mid(0, 7),
              (QStringList{"Player", "Boxed Viewer", "Native App", "Test Runner",
                           QString(255, u'w'), "Unknown", "filler"}));
    EXPECT_EQ(found[1].bounds, QRect(1280, 0, 1024, 768));
    EXPECT_EQ(found[1].pid, 102);
    EXPECT_EQ(elsewhere->fullscreenWindows()->size(), 12u);

    // Signals from anyone else are no reason to ask, however many.
    FakeDBusService forger(QStringLiteral("org.example.Forger"), QStringLiteral("/x"),
                           QStringLiteral("org.example.X"), QStringLiteral("Y"), {});
    const int asked = shell.calls();
    for (int i = 0; i < 200; ++i)
        forger.emitSignal(path, interface, changed, {});
    QTest::qWait(300);
    sessionBusRoundTrip();
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.calls(), asked) << "a signal from another connection is no reason to ask";
    shell.setReply(reply({{1280, 0, 1024, 768, "org.example.Native", "", "", 103}}));
    shell.emitSignal(path, interface, changed, {});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return names(*source) == QStringList{"Native App"} &&
                   names(*elsewhere) == QStringList{"Native App"};
        },
        5000));
    EXPECT_EQ(shell.calls(), asked + 2) << "each watcher asks once";

    // A garbled answer and a name given up both leave the X11 walk alone, logged once each.
    shell.setReply(QStringLiteral("not a list of windows"));
    shell.emitSignal(path, interface, changed, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source->fullscreenWindows(); }, 5000));
    shell.setReply(reply({}));
    shell.emitSignal(path, interface, changed, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->fullscreenWindows().has_value(); }, 5000));
    EXPECT_TRUE(source->fullscreenWindows()->empty());
    ASSERT_TRUE(shell.release(service));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source->fullscreenWindows(); }, 5000));
    EXPECT_EQ(outages(log), 3) << log.lines().join(u'\n').toStdString();
}
