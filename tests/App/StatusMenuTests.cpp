/*
 * Drives the status menu and tray icon through a full app delegate on fakes. It checks what the
 * menu lists in each engine state, that its commands reach the engine, how it opens, refills and
 * empties, and that the icon redraws only on change. describe() turns a menu into one string per
 * item so whole menus compare as lists, and findAction() searches submenus so items can be
 * triggered by text. The fixture starts the main app before each test, and openMenu() and
 * trigger() call prepare() first, as no menu exists until one is built. PixmapCacheWatch lets the
 * last test see whether painting icons left entries in QPixmapCache.
 */
#include "AppDelegateHarness.h"
#include "FakeStatusNotifierItem.h"
#include "LogCapture.h"
#include "Views/MenuBarStatusView.h"
#include "Views/PreAlertPillView.h"

#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidgetAction>

// The status menu as the user sees it, one string per item: "---" for a separator, "[panel]"
// for the status panel, "Disable > ..." for the submenu, a shortcut in parentheses.
namespace {
// A QWidgetAction is tested before a submenu, so the panel is never read as a submenu. A widget
// action holding anything other than a MenuBarStatusView fails the test but still reads "[panel]".
// Submenu children appear by text only, joined with " | ".
QStringList describe(const QMenu& menu)
{
    QStringList items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items << QStringLiteral("---");
        } else if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
            EXPECT_NE(qobject_cast<MenuBarStatusView*>(widgetAction->defaultWidget()), nullptr);
            items << QStringLiteral("[panel]");
        } else if (QMenu* submenu = action->menu()) {
            QStringList children;
            for (QAction* child : submenu->actions())
                children << child->text();
            items << action->text() + QStringLiteral(" > ") + children.join(QStringLiteral(" | "));
        } else {
            QString text = action->text();
            if (!action->shortcut().isEmpty())
                text += QStringLiteral(" (") + action->shortcut().toString() + QLatin1Char(')');
            items << text;
        }
    }
    return items;
}

// Searches depth-first by exact text, so a match in an earlier item's submenu wins over a later
// top-level item; null means there is no match anywhere. Shortcuts are not part of the text, so
// "Quit Ostavel" finds the item that describe() shows as "Quit Ostavel (Ctrl+Q)".
QAction* findAction(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (QMenu* submenu = action->menu()) {
            if (QAction* found = findAction(*submenu, text))
                return found;
        }
    }
    return nullptr;
}

// The items that end the menu in every state these tests show; only the last two carry a shortcut.
const QStringList tail = {"---", "Send Feedback…", "---", "Settings… (Ctrl+,)",
                          "Quit Ostavel (Ctrl+Q)"};
// Tells whether anything went into QPixmapCache since it was made. The cache makes room for a new
// entry by dropping its least recently used ones; with room for one small entry only, the
// sentinel put in first is gone as soon as anything else goes in.
class PixmapCacheWatch {
public:
    PixmapCacheWatch()
    {
        // Emptied first, so the sentinel is the cache's only entry.
        QPixmapCache::clear();
        // The limit is in kilobytes: enough room for the small sentinel and not for another entry
        // beside it.
        QPixmapCache::setCacheLimit(1);
        QPixmap sentinel(16, 16);
        sentinel.fill(Qt::red);
        m_key = QPixmapCache::insert(sentinel);
    }
    // m_limit is initialised before the constructor body lowers the limit, so this restores the
    // limit that held before the watch existed.
    ~PixmapCacheWatch() { QPixmapCache::setCacheLimit(m_limit); }
    bool untouched() const
    {
        QPixmap found;
        // The key stops finding anything once the sentinel has been evicted to make room.
        return QPixmapCache::find(m_key, &found);
    }

private:
    int m_limit = QPixmapCache::cacheLimit();
    QPixmapCache::Key m_key;
};

const QString disableMenu =
    QStringLiteral("Disable > For 1 Hour | For 4 Hours | For the Rest of the Day");
} // namespace

class StatusMenuTest : public AppDelegateTest {
protected:
    void SetUp() override
    {
        AppDelegateTest::SetUp();
        // Every test in this fixture starts from a running app.
        delegate().startMainApp();
        settle();
    }

    StatusItemController& tray() { return *delegate().statusItemController(); }
    StatusMenuController& menus() { return *delegate().statusMenuController(); }
    QMenu* statusMenu() { return menus().menu(); }

    // prepare() builds the menu for the current state; before that, or before a click, menu() can
    // be null.
    QStringList openMenu()
    {
        menus().prepare();
        return describe(*statusMenu());
    }

    void trigger(const QString& text)
    {
        menus().prepare();
        QAction* action = findAction(*statusMenu(), text);
        // An ASSERT inside a void helper returns from the helper only; the failure is recorded and
        // the test body runs on.
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
    }

    // A zero idle time before the tick is what takes the engine out of idle in these tests, as
    // ItemsInEachState asserts.
    void work()
    {
        activity->idleSeconds = 0;
        engine().tick();
    }
};

TEST_F(StatusMenuTest, ItemsInEachState)
{
    // Idle offers no break commands, only the panel and the Disable submenu ahead of the common
    // tail.
    EXPECT_EQ(openMenu(), QStringList({"[panel]", "---", disableMenu}) + tail) << "idle";

    work();
    ASSERT_EQ(engine().state(), BreakState::active);
    const QStringList working =
        QStringList({"[panel]", "---", "Start Break", "Skip Next Break", "---", disableMenu}) +
        tail;
    EXPECT_EQ(openMenu(), working) << "active";

    // A blocker changes nothing in the menu: the blocked menu equals the working one.
    blockers->block();
    work();
    EXPECT_EQ(openMenu(), working) << "blocked";
    blockers->clear();

    engine().startBreak();
    EXPECT_EQ(openMenu(), QStringList({"[panel]", "---", "Skip Break", "---", disableMenu}) + tail)
        << "on a break";

    engine().disableForRestOfDay();
    // Disabled swaps the Disable submenu, and the separator before it, for Re-enable.
    EXPECT_EQ(openMenu(), QStringList({"[panel]", "---", "Re-enable"}) + tail) << "disabled";
}

TEST_F(StatusMenuTest, PreAlertOffersTheBreakCommands)
{
    // Three seconds of work with a two-second pre-alert: two worked ticks reach the pre-alert,
    // which offers the same commands as the active state.
    configure([](Configuration& c) {
        c.workDurationSeconds = 3;
        c.preAlertDurationSeconds = 2;
    });
    work();
    work();
    ASSERT_EQ(engine().state(), BreakState::preAlert);
    EXPECT_EQ(openMenu(), QStringList({"[panel]", "---", "Start Break", "Skip Next Break", "---",
                                       disableMenu}) +
                              tail);
}

TEST_F(StatusMenuTest, RebuildingReplacesEverythingIncludingTheSubmenu)
{
    // After three rebuilds there is still only one submenu and one panel under the menu, so each
    // rebuild removes what the last one made instead of piling it up.
    for (int i = 0; i < 3; ++i)
        openMenu();
    EXPECT_EQ(statusMenu()->findChildren<QMenu*>().size(), 1);
    EXPECT_EQ(statusMenu()->findChildren<MenuBarStatusView*>().size(), 1);
}

TEST_F(StatusMenuTest, ActionsReachTheEngine)
{
    work();
    trigger(QStringLiteral("Start Break"));
    EXPECT_EQ(engine().state(), BreakState::onBreak);

    trigger(QStringLiteral("Skip Break"));
    EXPECT_EQ(engine().state(), BreakState::idle);

    work();
    // Skipping the next break returns to idle with the worked time reset to zero.
    trigger(QStringLiteral("Skip Next Break"));
    EXPECT_EQ(engine().state(), BreakState::idle);
    EXPECT_EQ(engine().accumulatedWorkTime(), 0);

    // One hour is 3600 seconds and four hours 14400 seconds after the fake clock's now; the rest
    // of the day ends at that clock's next midnight.
    trigger(QStringLiteral("For 1 Hour"));
    EXPECT_EQ(engine().state(), BreakState::disabled);
    EXPECT_EQ(engine().disableEndDate(), clock.now().addSecs(3600));

    trigger(QStringLiteral("Re-enable"));
    EXPECT_EQ(engine().state(), BreakState::idle);

    trigger(QStringLiteral("For 4 Hours"));
    EXPECT_EQ(engine().disableEndDate(), clock.now().addSecs(14400));
    engine().enable();

    trigger(QStringLiteral("For the Rest of the Day"));
    EXPECT_EQ(engine().disableEndDate(), QDateTime(QDate(2026, 3, 3), QTime(0, 0)));

    trigger(QStringLiteral("Quit Ostavel"));
    EXPECT_EQ(quitCalls, 1);

    // Their windows are not in this build: choosing them is harmless.
    trigger(QStringLiteral("Settings…"));
    trigger(QStringLiteral("Send Feedback…"));
}

TEST_F(StatusMenuTest, SettingsAndFeedbackOpenTheirWindowsWhenPresent)
{
    AppComponents c = components();
    // The settings factory must be handed the same updater the harness holds.
    c.makeSettingsWindowController = [this](ConfigurationManager&, SparkleUpdaterManager* manager) {
        EXPECT_EQ(manager, updater);
        return std::make_unique<RecordingWindowController>(story, QStringLiteral("settings"));
    };
    c.makeFeedbackWindowController = [this](FeedbackSenderProtocol*) {
        return std::make_unique<RecordingWindowController>(story, QStringLiteral("feedback"));
    };
    makeDelegate(std::move(c));
    delegate().startMainApp();
    trigger(QStringLiteral("Settings…"));
    trigger(QStringLiteral("Send Feedback…"));
    trigger(QStringLiteral("Settings…"));
    EXPECT_EQ(story, QStringList({"show settings", "show feedback", "show settings"}));
}

TEST_F(StatusMenuTest, AClickOpensTheMenuAndClosingItReleasesThePanel)
{
    // The menu is made lazily by the first click.
    EXPECT_EQ(statusMenu(), nullptr) << "no menu until the first click";
    emit tray().statusItem()->activated(QSystemTrayIcon::Trigger);
    QMenu* menu = statusMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(describe(*menu), QStringList({"[panel]", "---", disableMenu}) + tail);

    // Hiding the menu empties it: every action and the panel widget are released.
    menu->hide();
    settle();
    EXPECT_TRUE(menu->actions().isEmpty());
    EXPECT_TRUE(menu->findChildren<MenuBarStatusView*>().isEmpty());

    emit tray().statusItem()->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(statusMenu(), menu) << "one menu, refilled";
    // The same QMenu is refilled for idle: panel, separator, Disable submenu, separator, Send
    // Feedback, separator, Settings and Quit make eight actions.
    EXPECT_EQ(menu->actions().size(), 8);
    menu->hide();
}

// The tray icon follows the engine, redrawn only when what it shows changes.

TEST_F(StatusMenuTest, IconShowsTheCountdownAndRedrawsOncePerMinute)
{
    EXPECT_EQ(tray().statusItemContent().image, StatusItemContent::Image::stand);
    EXPECT_EQ(tray().statusItem()->toolTip(), QStringLiteral("Ostavel"));
    const int before = tray().statusItemRedrawCount();

    work(); // 2100 s to go: "35m", then "34m" from the first counted second
    settle();
    EXPECT_EQ(tray().statusItemContent().text, QStringLiteral("35m"));
    for (int i = 0; i < 60; ++i) {
        engine().tick();
        settle();
    }
    EXPECT_EQ(tray().statusItemContent().text, QStringLiteral("34m"));
    // Trace: 2100 s shows 35m; the first counted tick leaves 2099 s, which shows 34m; sixty ticks
    // leave 2040 s, still 34m. The count therefore rises by two.
    EXPECT_EQ(tray().statusItemRedrawCount(), before + 2);

    engine().tick();
    settle();
    // 2039 s shows 33m, as whole minutes are rounded down.
    EXPECT_EQ(tray().statusItemContent().text, QStringLiteral("33m"));
    EXPECT_EQ(tray().statusItem()->toolTip(), QStringLiteral("33m"));
}

TEST_F(StatusMenuTest, IconFollowsANewWorkDurationAtOnce)
{
    work();
    settle();
    EXPECT_EQ(tray().statusItemContent().text, QStringLiteral("35m"));
    // No tick in between: the edit alone redraws.
    configure([](Configuration& c) { c.workDurationSeconds = 600; });
    settle();
    // 600 s shows as 10m without waiting for a tick.
    EXPECT_EQ(tray().statusItemContent().text, QStringLiteral("10m"));
}

TEST_F(StatusMenuTest, IconShowsBlockedAndDisabled)
{
    blockers->block();
    work();
    settle();
    // A blocker adds the red dot and appends "Blocked" to the tooltip's countdown.
    EXPECT_TRUE(tray().statusItemContent().redDot);
    EXPECT_EQ(tray().statusItem()->toolTip(), QStringLiteral("35m Blocked"));

    engine().disableForRestOfDay();
    settle();
    EXPECT_EQ(tray().statusItemContent().image, StatusItemContent::Image::moon);
    EXPECT_TRUE(tray().statusItemContent().redDot) << "the dot follows the flag";

    blockers->clear();
    engine().enable();
    settle();
    // With the blocker cleared and the engine enabled, the content equals what make() gives for
    // plain idle.
    EXPECT_EQ(tray().statusItemContent(),
              StatusItemContent::make(BreakState::idle, 0, false, false));
}

// The open menu follows the engine: the panel grows, the commands change, nothing overlaps.

TEST_F(StatusMenuTest, OpenMenuFollowsTheStateWithoutOverlaps)
{
    // A menu wider than the panel's own width, as a desktop's menu style may make it.
    menus().prepare();
    statusMenu()->setMinimumWidth(280);
    emit tray().statusItem()->activated(QSystemTrayIcon::Trigger);
    QMenu* menu = statusMenu();
    ASSERT_TRUE(menu->isVisible());
    auto* panel = menu->findChild<MenuBarStatusView*>();
    ASSERT_NE(panel, nullptr);
    // An item made active before the engine changes; the updates below must leave it active.
    menu->setActiveAction(findAction(*menu, QStringLiteral("Send Feedback…")));

    auto settled = [&] {
        for (int i = 0; i < 5; ++i)
            settle();
    };
    // For each state, the panel must be at least as tall as its size hint and centred with equal
    // margins. No other item may touch it, and the menu must stay inside the screen's available
    // area.
    auto expectNoOverlap = [&](const char* when) {
        const QRect panelRect = panel->geometry();
        EXPECT_GE(panelRect.height(), panel->sizeHint().height()) << when;
        // The panel fills the menu's width, so its content sits centred.
        const QRect inside = menu->contentsRect();
        // right() is one pixel short of left plus width on both rects, so equal gaps mean the
        // panel is truly centred.
        EXPECT_EQ(panelRect.left() - inside.left(), inside.right() - panelRect.right()) << when;
        for (QAction* action : menu->actions()) {
            if (qobject_cast<QWidgetAction*>(action))
                continue;
            EXPECT_FALSE(menu->actionGeometry(action).intersects(panelRect))
                << when << ": " << action->text().toStdString();
        }
        EXPECT_TRUE(menu->screen()->availableGeometry().contains(menu->geometry())) << when;
    };

    expectNoOverlap("idle");
    work();
    settled();
    EXPECT_EQ(describe(*menu), QStringList({"[panel]", "---", "Start Break", "Skip Next Break",
                                            "---", disableMenu}) +
                                   tail);
    // The same panel object is kept: the open menu is updated in place, not rebuilt around a new
    // panel.
    EXPECT_EQ(menu->findChild<MenuBarStatusView*>(), panel) << "the panel stays";
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), QStringLiteral("Send Feedback…"));
    expectNoOverlap("working");
    engine().tick(); // new texts, same size
    settled();
    expectNoOverlap("a second later");

    engine().startBreak();
    settled();
    EXPECT_EQ(describe(*menu),
              QStringList({"[panel]", "---", "Skip Break", "---", disableMenu}) + tail);
    expectNoOverlap("on a break");

    engine().disableForRestOfDay();
    settled();
    EXPECT_EQ(describe(*menu), QStringList({"[panel]", "---", "Re-enable"}) + tail);
    expectNoOverlap("disabled");
    menu->hide();
}

TEST_F(StatusMenuTest, ShortcutsWorkWhileTheMenuIsOpen)
{
    AppComponents c = components();
    c.makeSettingsWindowController = [this](ConfigurationManager&, SparkleUpdaterManager*) {
        return std::make_unique<RecordingWindowController>(story, QStringLiteral("settings"));
    };
    makeDelegate(std::move(c));
    delegate().startMainApp();
    settle();
    emit tray().statusItem()->activated(QSystemTrayIcon::Trigger);
    QMenu* menu = statusMenu();
    ASSERT_TRUE(menu->isVisible());
    // Ctrl+, and Ctrl+Q both act while the menu is open, and each one closes it.
    QTest::keyClick(menu, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(story, QStringList({"show settings"}));

    emit tray().statusItem()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(menu->isVisible());
    QTest::keyClick(menu, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(quitCalls, 1);
}

// The icon moves between tray hosts as they come and go.

TEST_F(StatusMenuTest, IconFollowsTrayHostsOfBothKinds)
{
    // Only a StatusNotifierItem is offered and no XEmbed tray exists, so the app starts with no
    // host and no icon.
    useStatusNotifierItem = true;
    trayAvailable = false;
    makeDelegate(components());
    LogCapture log("com.ostavel.app.App");
    delegate().startMainApp();
    FakeStatusNotifierItem* item = statusNotifierItem;
    settle();
    EXPECT_EQ(tray().host(), StatusItemController::Host::none);
    EXPECT_EQ(tray().statusItem(), nullptr) << "no QSystemTrayIcon before a host";

    trayHosts->setXEmbedTray(true);
    ASSERT_NE(tray().statusItem(), nullptr);
    EXPECT_TRUE(tray().statusItem()->isVisible());

    trayHosts->statusNotifier = true;
    emit trayHosts->changed();
    EXPECT_EQ(tray().host(), StatusItemController::Host::statusNotifier);
    EXPECT_FALSE(tray().statusItem()->isVisible()) << "one icon, not two";
    EXPECT_EQ(item->registrations, 1);
    item->accept();
    work();
    settle();
    EXPECT_EQ(item->toolTip, QStringLiteral("35m"));
    EXPECT_EQ(item->iconSizes, 6);

    // Clicks open the menu where the host says, kept on the screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A click at a point the host gives opens the menu with its top-left corner at that point.
    item->click(StatusNotifierItem::Activation::primary, area.topLeft() + QPoint(40, 30));
    QMenu* menu = statusMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), area.topLeft() + QPoint(40, 30));
    menu->hide();
    // A point far past the screen's bottom-right corner still leaves the whole menu inside the
    // available area.
    item->click(StatusNotifierItem::Activation::context, area.bottomRight() + QPoint(500, 500));
    EXPECT_TRUE(area.contains(menu->geometry()));
    menu->hide();

    // The watcher restarts: the XEmbed icon stands in, then the item registers again.
    trayHosts->statusNotifier = false;
    emit trayHosts->changed();
    EXPECT_TRUE(tray().statusItem()->isVisible());
    trayHosts->statusNotifier = true;
    emit trayHosts->changed();
    EXPECT_EQ(item->registrations, 2);
    item->accept();

    // Other log lines are filtered out, leaving one line for each move between hosts.
    const QStringList shown = log.lines().filter(QStringLiteral("Tray icon shown"));
    const QString xembed = QStringLiteral("Tray icon shown in an XEmbed tray");
    const QString host = QStringLiteral("Tray icon shown in a StatusNotifierItem host");
    EXPECT_EQ(shown, QStringList({xembed, host, xembed, host})) << "a line each time it moves";
}

// Each redraw of the tray (both kinds of host) and each pill makes new icons. Painting them, as a
// tray host and the pill do, must leave nothing behind in QPixmapCache: an entry per redraw made
// memory grow with every break.
TEST_F(StatusMenuTest, RedrawsAndPillShowsLeaveThePixmapCacheAsItWas)
{
    useStatusNotifierItem = true;
    makeDelegate(components());
    delegate().startMainApp();
    FakeStatusNotifierItem* item = statusNotifierItem;
    settle();
    ASSERT_NE(tray().statusItem(), nullptr);
    // The StatusNotifierItem host takes over; the XEmbed icon is still redrawn beside it.
    trayHosts->statusNotifier = true;
    emit trayHosts->changed();
    item->accept();
    work();

    auto redrawAndShow = [&](int minutes) {
        // Each round sets a new work duration, which redraws the icon. It then paints the XEmbed
        // icon as a tray host would and renders a fresh pill.
        configure(
            [minutes](Configuration& config) { config.workDurationSeconds = minutes * 60.0; });
        settle();
        QImage tray(22, 22, QImage::Format_ARGB32_Premultiplied);
        tray.fill(Qt::transparent);
        QPainter painter(&tray);
        delegate().statusItemController()->statusItem()->icon().paint(&painter, tray.rect());
        PreAlertPillView pill(engine(), true);
        QImage card(pill.size(), QImage::Format_ARGB32_Premultiplied);
        pill.render(&card);
    };
    // One round runs before the watch starts, so only the ten rounds after it are judged.
    redrawAndShow(10);
    const PixmapCacheWatch cache;
    const int redraws = tray().statusItemRedrawCount();
    for (int minutes = 11; minutes < 21; ++minutes)
        redrawAndShow(minutes);
    // Minutes 11 to 20 are ten new durations, one redraw each.
    EXPECT_EQ(tray().statusItemRedrawCount(), redraws + 10);
    EXPECT_EQ(item->toolTip, QStringLiteral("20m"));
    // The sentinel survived, so none of those paintings or renders added a cache entry.
    EXPECT_TRUE(cache.untouched());
}
