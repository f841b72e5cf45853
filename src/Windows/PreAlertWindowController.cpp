/*
 * Shows a frameless, stay-on-top pill centred near the top of the primary screen, sliding it down
 * into place and later back up out of sight. show() first dismisses any pill already up, so m_view
 * holds at most one view. dismiss() detaches that view at once and leaves it to its leave
 * animation, after which ToolWindowType::dispose takes it. Both directions run through slide(),
 * which fades opacity as well only when compositing is on.
 */
#include "Windows/PreAlertWindowController.h"

#include "Platform/CompositingState.h"
#include "Views/PanelBackground.h"
#include "Views/PreAlertPillView.h"
#include "Views/TimingCurve.h"
#include "Views/ToolWindowType.h"

#include <QGuiApplication>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScreen>

namespace {
// The group is parented to the window, so dismiss() finds it as a direct child. No start values
// are set, so each run starts from the window's current position and opacity, even in the middle
// of a slide.
QAbstractAnimation* slide(QWidget* window, QPoint to, qreal opacity, int ms,
                          const QEasingCurve& curve, bool animateOpacity)
{
    auto* group = new QParallelAnimationGroup(window);
    auto* move = new QPropertyAnimation(window, "pos", group);
    move->setEndValue(to);
    move->setDuration(ms);
    move->setEasingCurve(curve);
    // Without a compositor the window's opacity means nothing; animating it would only cost.
    if (animateOpacity) {
        auto* fade = new QPropertyAnimation(window, "windowOpacity", group);
        fade->setEndValue(opacity);
        fade->setDuration(ms);
        fade->setEasingCurve(curve);
    }
    return group;
}
} // namespace

PreAlertWindowController::PreAlertWindowController(
    BreakManager& breakManager, std::shared_ptr<const CompositingState> compositing)
    : m_breakManager(breakManager)
    , m_compositing(std::move(compositing))
{
}

PreAlertWindowController::~PreAlertWindowController()
{
    delete m_view;
}

// Centred by integer halves: on a screen at x 1920 and 1280 wide, x is 1920 + 640 − panelWidth /
// 2.
QRect PreAlertWindowController::finalFrame(const QRect& screenGeometry)
{
    const int x =
        screenGeometry.x() + screenGeometry.width() / 2 - PreAlertPillView::panelWidth / 2;
    return {x, screenGeometry.y() + topMargin, PreAlertPillView::panelWidth,
            PreAlertPillView::panelHeight};
}

PreAlertPillView* PreAlertWindowController::view() const
{
    return m_view;
}

void PreAlertWindowController::show()
{
    dismiss();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = finalFrame(screen->geometry());
    // A missing compositing state counts as inactive, so the pill then neither starts transparent
    // nor fades.
    const bool compositing = m_compositing && m_compositing->isActive();

    auto* view = new PreAlertPillView(m_breakManager, compositing);
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    view->setWindowTitle(windowTitle);
    PanelBackground::prepareWindow(*view, compositing);
    view->setGeometry(frame.translated(0, -slideDistance));
    if (compositing)
        view->setWindowOpacity(0);
    ToolWindowType::apply(*view);
    m_view = view;
    view->show();
    view->raise();
    slide(view, frame.topLeft(), 1, showMs, TimingCurve::easeOut(), compositing)
        ->start(QAbstractAnimation::DeleteWhenStopped);
}

void PreAlertWindowController::dismiss()
{
    if (!m_view)
        return;
    PreAlertPillView* view = m_view;
    // Cleared before the leave starts, so a show() during it makes a new pill and the destructor
    // never deletes this one.
    m_view = nullptr;
    // A leaving pill no longer answers clicks: its command has been given.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Stops a show slide that is still running, so it cannot fight the leave over position; with
    // DeleteWhenStopped the stopped group deletes itself.
    for (QAbstractAnimation* running :
         view->findChildren<QAbstractAnimation*>(QString(), Qt::FindDirectChildrenOnly))
        running->stop();
    const bool compositing = view->testAttribute(Qt::WA_TranslucentBackground);
    QAbstractAnimation* leave = slide(view, view->pos() - QPoint(0, slideDistance), 0, dismissMs,
                                      TimingCurve::easeIn(), compositing);
    QObject::connect(leave, &QAbstractAnimation::finished, view, [view] {
        // Out of the animation's own signal before the window goes.
        QMetaObject::invokeMethod(
            view, [view] { ToolWindowType::dispose(*view); }, Qt::QueuedConnection);
    });
    leave->start(QAbstractAnimation::DeleteWhenStopped);
}
