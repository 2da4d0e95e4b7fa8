/*
 * Moves the window once, or leaves it in place when there is no screen.
 */
#include "platform/desktop/screen_centre.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void CentreOnScreen(QWidget& window)
{
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize size = window.frameGeometry().size();
    // In a 1920x1080 area at (0, 0) the centre is (959, 539), so an 800x600 window goes to (559,
    // 239).
    window.move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
}
