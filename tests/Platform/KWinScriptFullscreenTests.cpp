#include "LogCapture.h"
#include "Platform/Linux/DesktopEntryCatalogue.h"
#include "Platform/Linux/KWinScriptFullscreenSource.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
using ReportedWindow = KWinScriptFullscreenSource::ReportedWindow;
const QString kwin = KWinScriptFullscreenSource::kwinService;

// A KWin on the private session bus: its /Scripting answers on a connection of its own and
// keeps what it was asked; it can call our Report as its script would.
class FakeKWin final : public QDBusVirtualObject {
public:
    FakeKWin()
        : m_name(QStringLiteral("kwin-") + QUuid::createUuid().toString(QUuid::Id128))
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
        m_bus.registerVirtualObject(QStringLiteral("/Scripting"), this);
    }
    ~FakeKWin() override
    {
        m_bus.unregisterObject(QStringLiteral("/Scripting"));
        QDBusConnection::disconnectFromBus(m_name);
    }

    bool own() { return m_bus.registerService(kwin); }
    bool release() { return m_bus.unregisterService(kwin); }
    QString uniqueName() const { return m_bus.baseService(); }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        calls << message.member();
        QDBusMessage reply = message.createReply();
        if (message.member() == u"loadScript") {
            loadedPath = message.arguments().value(0).toString();
            reply << loadResult;
        } else if (message.member() == u"unloadScript") {
            reply << false;
        }
        m_bus.send(reply);
        return true;
    }

    // Calls Report as `bus` would and waits for the answer.
    static bool report(QDBusConnection bus, const QString& json)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(), KWinScriptFullscreenSource::objectPath,
            QStringLiteral("com.ostavel.KWinFullscreen"), QStringLiteral("Report"));
        call << json;
        QDBusPendingCallWatcher watcher(bus.asyncCall(call, 5000));
        return QTest::qWaitFor([&] { return watcher.isFinished(); }, 5000) && !watcher.isError();
    }
    bool report(const QString& json) { return report(m_bus, json); }

    QStringList calls;
    QString loadedPath;
    int loadResult = 0;

private:
    QString m_name;
    QDBusConnection m_bus;
};

QString windowJson(int pid, int x, const QString& desktopFile, const QString& resourceName,
                   const QString& resourceClass)
{
    return QStringLiteral(R"({"pid":%1,"x":%2,"y":0,"width":1280,"height":800,)"
                          R"("desktopFileName":"%3","resourceName":"%4","resourceClass":"%5"})")
        .arg(pid)
        .arg(x)
        .arg(desktopFile, resourceName, resourceClass);
}

class KWinScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid() && m_apps.isValid());
        writeEntry("org.kde.konsole.desktop", "Konsole", "konsole");
        writeEntry("mpv.desktop", "mpv Media Player", "mpv --player-operation-mode=pseudo-gui");
        m_catalogue = std::make_shared<DesktopEntryCatalogue>(QStringList{m_apps.path()},
                                                              QStringLiteral("C"));
    }

    void writeEntry(const char* file, const char* name, const char* exec)
    {
        QFile entry(m_apps.filePath(QString::fromUtf8(file)));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QByteArray("[Desktop Entry]\nType=Application\nName=") + name +
                    "\nExec=" + exec + "\n");
    }

    std::unique_ptr<KWinScriptFullscreenSource> makeSource()
    {
        return std::make_unique<KWinScriptFullscreenSource>(QDBusConnection::sessionBus(),
                                                            m_catalogue, m_runtime.path());
    }

    static bool started(const FakeKWin& fake)
    {
        return QTest::qWaitFor([&] { return fake.calls.contains(u"start"); }, 5000);
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_apps;
    std::shared_ptr<DesktopEntryCatalogue> m_catalogue;
};
} // namespace

// The script goes to the owner of org.kde.KWin, filled in with where to report; only that owner
// is heard, and after a restart only the new one, which gets the script again.
TEST_F(KWinScript, LoadsIntoTheOwnerAndHearsOnlyIt)
{
    auto first = std::make_unique<FakeKWin>();
    ASSERT_TRUE(first->own());
    auto source = makeSource();
    ASSERT_TRUE(started(*first)) << first->calls.join(' ').toStdString();
    EXPECT_EQ(first->calls, QStringList({"unloadScript", "loadScript", "start"}));
    QFile script(first->loadedPath);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QByteArray text = script.readAll();
    EXPECT_TRUE(text.contains("var service = \"" +
                              QDBusConnection::sessionBus().baseService().toUtf8() + "\";"));
    EXPECT_TRUE(text.contains("var path = \"/com/ostavel/KWinFullscreen\";"));
    EXPECT_TRUE(text.contains("callDBus(service, path, \"com.ostavel.KWinFullscreen\""));
    EXPECT_EQ(script.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    EXPECT_EQ(source->fullscreenWindows(), std::nullopt);

    const QString report =
        QStringLiteral("[%1,%2,%3,%4]")
            .arg(windowJson(101, 0, "org.kde.konsole", "konsole", "konsole"),
                 windowJson(102, 1280, "", "mpv", "mpv"),
                 windowJson(103, 0, "org.freedesktop.weston.wayland-terminal", "weston-terminal",
                            "org.freedesktop.weston.wayland-terminal"),
                 windowJson(104, 1280, "", "", ""));
    FakeKWin stranger;
    ASSERT_TRUE(stranger.report(report));
    EXPECT_EQ(source->fullscreenWindows(), std::nullopt);

    ASSERT_TRUE(first->report(report));
    const std::optional<std::vector<WindowInfo>> windows = source->fullscreenWindows();
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 4u);
    EXPECT_EQ((*windows)[0].ownerName, "Konsole");
    EXPECT_EQ((*windows)[0].pid, 101);
    EXPECT_EQ((*windows)[0].bounds, QRect(0, 0, 1280, 800));
    EXPECT_EQ((*windows)[1].ownerName, "mpv Media Player");
    EXPECT_EQ((*windows)[1].bounds, QRect(1280, 0, 1280, 800));
    EXPECT_EQ((*windows)[2].ownerName, "org.freedesktop.weston.wayland-terminal");
    EXPECT_EQ((*windows)[3].ownerName, "Unknown");

    // A restart: the old KWin lets the name go, a new one takes it.
    ASSERT_TRUE(first->release());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source->fullscreenWindows(); }, 5000));
    FakeKWin second;
    ASSERT_TRUE(second.own());
    ASSERT_TRUE(started(second));
    ASSERT_TRUE(first->report(report));
    EXPECT_EQ(source->fullscreenWindows(), std::nullopt);
    ASSERT_TRUE(second.report(QStringLiteral("[]")));
    const std::optional<std::vector<WindowInfo>> none = source->fullscreenWindows();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Quitting unloads it from the KWin that runs it, and leaves no file behind.
    const QString path = second.loadedPath;
    source.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.calls.last() == u"unloadScript"; }, 5000));
    EXPECT_EQ(first->calls.count(u"unloadScript"), 1);
    EXPECT_FALSE(QFile::exists(path));
}

// A KWin that will not load the script leaves the X11 walk alone, and says so once.
TEST_F(KWinScript, ScriptRefusedIsOneLogLine)
{
    LogCapture log;
    FakeKWin fake;
    fake.loadResult = -1;
    ASSERT_TRUE(fake.own());
    auto source = makeSource();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.lines().isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_FALSE(fake.calls.contains(u"start"));
    EXPECT_EQ(log.lines().filter("KWin reports no full-screen windows").size(), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(source->fullscreenWindows(), std::nullopt);
}

// What comes over the bus is checked and capped: a window that does not fit is dropped, a report
// that is not a list is ignored whole.
TEST(KWinScriptReport, ParsesOnlyWhatFits)
{
    const auto parse = KWinScriptFullscreenSource::parseReport;
    EXPECT_EQ(parse(QStringLiteral("{}")), std::nullopt);
    EXPECT_EQ(parse(QStringLiteral("[")), std::nullopt);
    EXPECT_EQ(parse(QStringLiteral("[] ") +
                    QString(KWinScriptFullscreenSource::maxReportLength, QLatin1Char(' '))),
              std::nullopt);

    const QString good = QStringLiteral(R"({"pid":7,"x":-1280,"y":0,"width":1280,"height":800,)"
                                        R"("resourceClass":"mpv","desktopFileName":"mpv"})");
    const QString longName = QString(KWinScriptFullscreenSource::maxNameLength + 1, 'a');
    const QString hostile =
        QStringLiteral("[%1,1,\"x\",[],{},").arg(good) +
        R"({"pid":0,"x":0,"y":0,"width":10,"height":10},)"
        R"({"pid":-3,"x":0,"y":0,"width":10,"height":10},)"
        R"({"pid":2.5,"x":0,"y":0,"width":10,"height":10},)"
        R"({"pid":"8","x":0,"y":0,"width":10,"height":10},)"
        R"({"pid":1e12,"x":0,"y":0,"width":10,"height":10},)"
        R"({"pid":9,"x":0,"y":0,"width":0,"height":10},)"
        R"({"pid":9,"x":0,"y":0,"width":10,"height":1e9},)"
        R"({"pid":9,"x":0.5,"y":0,"width":10,"height":10},)"
        R"({"pid":9,"x":0,"y":-40000,"width":10,"height":10},)"
        R"({"pid":9,"y":0,"width":10,"height":10},)" +
        QStringLiteral(R"({"pid":10,"x":0,"y":0,"width":10,"height":10,"resourceClass":"%1",)"
                       R"("desktopFileName":{"a":1}}])")
            .arg(longName);
    const std::optional<std::vector<ReportedWindow>> windows = parse(hostile);
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2u);
    EXPECT_EQ((*windows)[0],
              (ReportedWindow{7, QRect(-1280, 0, 1280, 800), "mpv", QString(), "mpv"}));
    EXPECT_EQ((*windows)[1], (ReportedWindow{10, QRect(0, 0, 10, 10), {}, {}, {}}));

    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << good;
    const auto capped = parse(QLatin1Char('[') + many.join(',') + QLatin1Char(']'));
    ASSERT_TRUE(capped);
    EXPECT_EQ(qsizetype(capped->size()), KWinScriptFullscreenSource::maxWindows);
}
