/*
 * Marks top-level widgets with an EWMH window type and hides them before a delayed deletion.
 */
#include "Views/ToolWindowType.h"

#include <QTimer>
#include <QWidget>

// The kind reaches the platform window only once that exists.
void ToolWindowType::apply(QWidget& window)
{
    window.winId();
    window.setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
}

void ToolWindowType::applyDialog(QWidget& dialog)
{
    // Only the stays-on-top bit of the old flags survives; every other flag is replaced.
    const Qt::WindowFlags above = dialog.windowFlags() & Qt::WindowStaysOnTopHint;
    dialog.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | above);
    dialog.winId();
    dialog.setAttribute(Qt::WA_X11NetWmWindowTypeDialog);
}

void ToolWindowType::dispose(QWidget& window)
{
    window.hide();
    // The window is the timer's context, so if it is deleted earlier the pending deleteLater never
    // runs.
    QTimer::singleShot(1000, &window, &QObject::deleteLater);
}
