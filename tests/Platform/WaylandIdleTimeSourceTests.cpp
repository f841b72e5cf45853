#include "Platform/Linux/LinuxActivityBackendFactory.h"
#include "SessionTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

// On Debian's KWin, headless, started by with-plasma-wayland.sh --bare. One story in order: the
// chain finds the compositor's idle notifications, they follow input, and they stop answering when
// KWin goes.
namespace {
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

bool sendPointerMotion()
{
    return runTool(qEnvironmentVariable("OSTAVEL_KWIN_FAKE_INPUT"), {QStringLiteral("r3,2")});
}
} // namespace

TEST(WaylandIdleTimeSourceOnKWin, FollowsInputToWithinASecondAndStopsAnsweringWhenKWinGoes)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        << "run under with-plasma-wayland.sh";
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY"));
    const pid_t kwin = qEnvironmentVariableIntValue("OSTAVEL_KWIN_PID");
    ASSERT_GT(kwin, 0);
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    const int threadsBefore = threadCount();

    // Neither Mutter nor org.freedesktop.ScreenSaver answers here, and there is no X display.
    LinuxActivityBackendFactory factory(QDBusConnection::sessionBus(), missingBus());
    std::unique_ptr<IdleTimeSource> source = factory.createIdleTimeSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->name(), QStringLiteral("Wayland ext_idle_notifier_v1"));
    EXPECT_EQ(threadCount(), threadsBefore + 1);

    // Without input, "idled" comes one second after the notification was made, and the time then
    // grows with the clock.
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->idleSeconds().value_or(0) >= 1.0; }, 3000));
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    const double first = source->idleSeconds().value();
    QThread::msleep(300);
    EXPECT_NEAR(source->idleSeconds().value() - first, sinceFirst.elapsed() / 1000.0, 0.05);

    // Input through the compositor brings "resumed"; the next "idled" puts the last input where
    // it was, to well within the engine's two-second cooldown.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(sendPointerMotion()) << "fake input refused: see the desktop entry";
        QElapsedTimer sinceInput;
        sinceInput.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return source->idleSeconds() == 0.0; }, 2000));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return source->idleSeconds().value_or(0) >= 1.0; }, 3000));
        const double error = source->idleSeconds().value() - sinceInput.elapsed() / 1000.0;
        std::printf("idle time error after input: %+.3f s\n", error);
        EXPECT_LT(std::abs(error), 0.3);
    }

    // KWin goes away: the source answers nothing, its reader thread ends rather than spinning on
    // the dead socket, and the chain finds nothing else.
    ASSERT_EQ(::kill(kwin, SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !source->idleSeconds(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return threadCount() == threadsBefore; }, 2000));
    EXPECT_FALSE(factory.createIdleTimeSource());
    source.reset();

    // Nothing of ours in KWin's log.
    QFile log(qEnvironmentVariable("OSTAVEL_KWIN_LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    for (const QByteArray& line : log.readAll().split('\n')) {
        EXPECT_FALSE(line.contains("idle") || line.contains("fake_input") ||
                     line.contains("error in client communication"))
            << line.constData();
    }
}
