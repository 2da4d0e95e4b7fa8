/*
 * A line edit whose hint is real text, so text() returns it until a click clears it. The mouse and
 * key handlers let QLineEdit act first and then apply the two public rules.
 */
#include "search/search_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

bool isEnter(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

} // namespace

const QString TSearchBox::Placeholder = QStringLiteral("Поиск");

TSearchBox::TSearchBox(QWidget* parent) : QLineEdit(parent)
{
    setText(Placeholder);
    setTextColour(Qt::gray);
}

void TSearchBox::SearchEdit1Click()
{
    setTextColour(Qt::black);
    if (text() == Placeholder)
        clear();
}

bool TSearchBox::event(QEvent* event)
{
    // Claim Enter before the window's shortcuts (Ctrl+Enter is "Перейти").
    if (event->type() == QEvent::ShortcutOverride && isEnter(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt send the key to this box as an ordinary press instead of
        // matching it against shortcuts.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void TSearchBox::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    // A press dragged out and released outside the box does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        SearchEdit1Click();
}

void TSearchBox::SearchEdit1KeyUp(const QKeyEvent& event)
{
    if (isEnter(event))
        emit searchRequested();
}

void TSearchBox::keyReleaseEvent(QKeyEvent* event)
{
    QLineEdit::keyReleaseEvent(event);
    // A held key repeats its release too; only the real release counts.
    if (!event->isAutoRepeat())
        SearchEdit1KeyUp(*event);
}

void TSearchBox::setTextColour(const QColor& colour)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour);
    setPalette(colours);
}
