#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// A left click in the middle of `widget`, queued as the window system
// delivers it: it reaches the widget only once the event loop runs.
inline void PostClick(QWidget& widget)
{
    const QPointF centre = QRectF(widget.rect()).center();
    const QPointF global = widget.mapToGlobal(centre);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QCoreApplication::postEvent(&widget,
                                    new QMouseEvent(type, centre, global, Qt::LeftButton, buttons, Qt::NoModifier));
    }
}
