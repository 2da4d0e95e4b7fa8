#include "app/menu_button.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

TMenuButton::TMenuButton(const QString& caption, QMenu* menu, QWidget* parent) : QToolButton(parent)
{
    setText(caption);
    setMenu(menu);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMinimumSize(61, 21);
}

void TMenuButton::paintEvent(QPaintEvent*)
{
    // Drawn as a plain button; a style sheet would do the same at a start-up cost.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
