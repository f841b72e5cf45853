/*
 * Checks the break-blocker rules as plain functions over fakes: when a window counts as full
 * screen on one of several screens, and how compositor reports combine with the X11 window list.
 * It also covers when camera or microphone use together with a meeting application blocks, and
 * which running blocker application is named. Each test passes its screens, window lists, running
 * sets or probes directly, and LogCapture pins the exact lines a check writes.
 */
#include "BreakBlocker/AppBlocker.h"
#include "BreakBlocker/FullscreenBlocker.h"
#include "BreakBlocker/MeetingBlocker.h"
#include "FakeCameraProbe.h"
#include "FakeCompositorFullscreenSource.h"
#include "FakeMicrophoneProbe.h"
#include "FakeWindowList.h"
#include "LogCapture.h"
#include "Platform/CompositorWindowList.h"

#include <gtest/gtest.h>

namespace {
// Passed in as the app's own pid; windows carrying it must never match.
constexpr qint64 ownPid = 1000;

WindowInfo window(qint64 pid, const QString& name, QRect bounds)
{
    return WindowInfo{pid, name, bounds};
}

// Reduces a match to its owner name, or to nullopt when no window qualifies.
std::optional<QString> fullscreenOwner(const std::vector<WindowInfo>& windows,
                                       const QList<QRect>& screens)
{
    const auto match = FullscreenBlocker::findFullscreenWindow(windows, screens, ownPid);
    return match ? std::optional(match->window.ownerName) : std::nullopt;
}
} // namespace

TEST(FullscreenRule, WindowMustBeAtLeastTheScreenItIsCentredOn)
{
    const QList<QRect> screen{QRect(0, 0, 1280, 800)};
    EXPECT_EQ(fullscreenOwner({window(7, "Exact", QRect(0, 0, 1280, 800))}, screen), "Exact");
    // A window 5 pixels past each edge still centres on the screen and covers it.
    EXPECT_EQ(fullscreenOwner({window(7, "Larger", QRect(-5, -5, 1290, 810))}, screen), "Larger");
    // Being one pixel short in either direction is enough to fail.
    EXPECT_EQ(fullscreenOwner({window(7, "Narrow", QRect(0, 0, 1279, 800))}, screen), std::nullopt);
    EXPECT_EQ(fullscreenOwner({window(7, "Short", QRect(0, 0, 1280, 799))}, screen), std::nullopt);
}

TEST(FullscreenRule, OwnWindowsAndWindowsWithoutOwnerNeverCount)
{
    const QList<QRect> screen{QRect(0, 0, 1280, 800)};
    const std::vector<WindowInfo> windows{
        window(ownPid, "Overlay", QRect(0, 0, 1280, 800)),
        WindowInfo{std::nullopt, "Ownerless", QRect(0, 0, 1280, 800)},
        window(7, "Player", QRect(0, 0, 1280, 800)),
    };
    EXPECT_EQ(fullscreenOwner(windows, screen), "Player");
    // Without the player, the own-pid overlay and the ownerless window leave no match.
    EXPECT_EQ(fullscreenOwner({windows[0], windows[1]}, screen), std::nullopt);
}

TEST(FullscreenRule, OnlyTheFirstScreenContainingTheCentreIsTried)
{
    // Of the windows below, only Slides and Edge match. Wide centres on the primary, which it is
    // too small to cover even though it fits the secondary, and Away centres on no screen.
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 800)};
    // Full screen on the secondary screen.
    EXPECT_EQ(fullscreenOwner({window(7, "Slides", QRect(1920, 0, 1280, 800))}, screens), "Slides");
    // Centred on the primary, big enough only for the secondary.
    EXPECT_EQ(fullscreenOwner({window(7, "Wide", QRect(0, 100, 1280, 800))}, screens),
              std::nullopt);
    // Centred on no screen at all.
    EXPECT_EQ(fullscreenOwner({window(7, "Away", QRect(4000, 0, 2000, 2000))}, screens),
              std::nullopt);
    // A centre on the shared edge belongs to the right-hand screen.
    EXPECT_EQ(fullscreenOwner({window(7, "Edge", QRect(1280, 0, 1280, 800))}, screens), "Edge");
    // Mirrored screens: the first one decides.
    const QList<QRect> mirrored{QRect(0, 0, 1920, 1080), QRect(0, 0, 1280, 800)};
    // Both screens hold the centre; only the first is tried, and the window does not fill it.
    EXPECT_EQ(fullscreenOwner({window(7, "Mirror", QRect(0, 0, 1280, 800))}, mirrored),
              std::nullopt);
}

TEST(FullscreenRule, FrontmostMatchingWindowAnswers)
{
    const QList<QRect> screen{QRect(0, 0, 1280, 800)};
    const std::vector<WindowInfo> windows{
        window(5, "Small", QRect(10, 10, 300, 200)),
        window(6, "Front", QRect(0, 0, 1280, 800)),
        window(7, "Back", QRect(0, 0, 1280, 800)),
    };
    // The list is read front to back: Small is not full screen, and Front comes before Back.
    EXPECT_EQ(fullscreenOwner(windows, screen), "Front");
}

TEST(FullscreenCheck, NoScreensAnswersWithoutAskingForWindows)
{
    FakeWindowList windows;
    windows.setWindows({window(7, "Player", QRect(0, 0, 1280, 800))});
    // With no screens the answer is empty, and the window list is never asked.
    EXPECT_EQ(FullscreenBlocker::checkFullscreen({}, windows, ownPid), BlockerCheckResult{});
    EXPECT_EQ(windows.calls, 0);
}

TEST(FullscreenCheck, AnswersOwnerNameAndLogsTheMatch)
{
    FakeWindowList windows;
    windows.setWindows({window(4242, "", QRect(0, 0, 1280, 800))});
    LogCapture log;
    const BlockerCheckResult result =
        FullscreenBlocker::checkFullscreen({QRect(0, 0, 1280, 800)}, windows, ownPid);
    // An empty owner name is reported as "Unknown"; the log line also gives the pid and both
    // sizes.
    EXPECT_EQ(result, BlockerCheckResult::blockedBy("Unknown"));
    EXPECT_EQ(log.lines(),
              QStringList{"FullscreenBlocker: Fullscreen detected: Unknown (PID 4242), bounds: "
                          "1280.000000x800.000000, screen: 1280.000000x800.000000"});
}

TEST(FullscreenCheck, CompositorReportsComeFirstAndAnAbsentHelperLeavesTheX11Walk)
{
    auto x11 = std::make_shared<FakeWindowList>();
    x11->setWindows({window(7, "XWayland Player", QRect(0, 0, 1280, 800))});
    auto gnome = std::make_shared<FakeCompositorFullscreenSource>();
    auto kwin = std::make_shared<FakeCompositorFullscreenSource>();
    CompositorWindowList windows(x11, {gnome, kwin});
    const QList<QRect> screens{QRect(0, 0, 1280, 800), QRect(1280, 0, 1024, 768)};
    auto owner = [&] {
        return FullscreenBlocker::checkFullscreen(screens, windows, ownPid).appName;
    };

    // Before any compositor source reports, the X11 list answers.
    EXPECT_EQ(owner(), "XWayland Player");
    kwin->setWindows(std::vector<WindowInfo>{});
    // An empty report from one compositor still leaves the XWayland window found.
    EXPECT_EQ(owner(), "XWayland Player");
    // Our own cover is full screen too, and never counts, wherever it is reported.
    gnome->setWindows(std::vector{window(ownPid, "Ostavel", QRect(0, 0, 1280, 800)),
                                  window(9, "Videos", QRect(0, 0, 1280, 800))});
    // Reported by a compositor, Videos wins over the X11 window, and the own-pid cover is skipped
    // in that report too.
    EXPECT_EQ(owner(), "Videos");
    gnome->setWindows(std::nullopt);
    x11->setWindows({});
    // With the first source withdrawn and the X11 list empty, nothing matches.
    EXPECT_EQ(owner(), std::nullopt);
    kwin->setWindows(std::vector{window(9, "Konsole", QRect(1280, 0, 1024, 768))});
    EXPECT_EQ(owner(), "Konsole");
    // Five checks made five X11 queries: the X11 list is asked every time, even when a compositor
    // answered.
    EXPECT_EQ(x11->calls, 5);
}

class MeetingCheck : public ::testing::Test {
protected:
    // The Zoom and Firefox identifiers are the meeting applications, and "Exclusion" is the
    // default exclusion list.
    bool check(const QSet<QString>& running, const QSet<QString>& exclusions = {"Exclusion"})
    {
        return MeetingBlocker::checkMeeting({"us.zoom.Zoom", "firefox"}, exclusions, running,
                                            camera, microphone);
    }

    FakeCameraProbe camera;
    FakeMicrophoneProbe microphone;
    LogCapture log;
};

TEST_F(MeetingCheck, NeedsADeviceInUseAndAMeetingApplication)
{
    // A meeting application alone is not enough; a device must be in use as well.
    EXPECT_FALSE(check({"firefox"}));
    camera.inUse = true;
    EXPECT_TRUE(check({"firefox", "other"}));
    EXPECT_FALSE(check({"Firefox"})) << "identifiers compare case-sensitively";
    camera.inUse = false;
    // A named microphone device counts as the microphone being in use.
    microphone.setDevice(QString("USB Headset"));
    EXPECT_TRUE(check({"us.zoom.Zoom"}));
}

TEST_F(MeetingCheck, ExclusionApplicationCancelsTheDevices)
{
    camera.inUse = true;
    // A running exclusion application makes the devices count as unused for the check, and the log
    // says so between the probe line and the summary.
    EXPECT_FALSE(check({"firefox", "Exclusion"}));
    EXPECT_EQ(log.lines(),
              (QStringList{
                  "MeetingBlocker: camera in use: true, mic in use: false",
                  "MeetingBlocker: Exclusion app is running — ignoring camera/mic "
                  "for meeting detection",
                  "MeetingBlocker: camera/mic in use: false, meeting app running: true",
              }));
    // The same running set blocks once the exclusion list is empty.
    EXPECT_TRUE(check({"firefox", "Exclusion"}, {}));
}

TEST_F(MeetingCheck, BothDevicesAreProbedOnEveryCallAndEveryLineWritten)
{
    microphone.setDevice(QString("Built-in Audio"));
    EXPECT_FALSE(check({}));
    // Each probe is asked exactly once per check.
    EXPECT_EQ(microphone.calls, 1);
    EXPECT_EQ(camera.calls, 1);
    EXPECT_EQ(log.lines(),
              (QStringList{
                  "MeetingBlocker: Active mic device: Built-in Audio",
                  "MeetingBlocker: camera in use: false, mic in use: true",
                  "MeetingBlocker: camera/mic in use: true, meeting app running: false",
              }));
    log.clear();
    microphone.setDevice(std::nullopt);
    EXPECT_FALSE(check({"firefox"}));
    // With no microphone device and the camera idle, only the summary line is written.
    EXPECT_EQ(log.lines(), QStringList{"MeetingBlocker: camera/mic in use: false, meeting app "
                                       "running: true"});
}

TEST(AppCheck, AnswersTheFirstListedRunningApplicationByItsRunningName)
{
    const std::vector<RunningApplication> running{
        {"org.gnome.Terminal", "Terminal"},
        {"org.videolan.VLC", "VLC media player"},
        {"org.blender.Blender", "Blender"},
    };
    EXPECT_EQ(AppBlocker::checkApps({}, running), BlockerCheckResult{});
    EXPECT_EQ(AppBlocker::checkApps({"com.example.None"}, running), BlockerCheckResult{});
    LogCapture log;
    EXPECT_EQ(AppBlocker::checkApps({"org.blender.Blender", "org.videolan.VLC"}, running),
              BlockerCheckResult::blockedBy("VLC media player"));
    // VLC is answered, by its display name, even though Blender is listed first in the query,
    // because VLC comes earlier in the running list.
    EXPECT_EQ(log.lines(), QStringList{"AppBlocker: Break blocker app running: VLC media player"});
}
