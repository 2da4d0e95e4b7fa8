/*
 * Colours a label through its palette as the mouse enters and leaves, and turns a left release
 * over it into clicked().
 */
#include "about/link_label.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, move events come only while a button is held, and hovering would not turn
    // the link red.
    setMouseTracking(true);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setColour(Qt::blue);
}

QColor TLinkLabel::colour() const
{
    return palette().color(QPalette::WindowText);
}

void TLinkLabel::mouseMoveEvent(QMouseEvent* event)
{
    setColour(Qt::red);
    QLabel::mouseMoveEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    setColour(Qt::blue);
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A press that slides off the label before release is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TLinkLabel::setColour(const QColor& colour)
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
}
