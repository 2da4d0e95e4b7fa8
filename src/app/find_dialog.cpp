/*
 * Builds a find window and passes its choices on as signals; it does no searching itself. A press
 * of the find button emits findRequested with the text, direction and case rule, and the receiver
 * is expected to answer through showResult. Closing it by button, Esc or frame ends in hideEvent,
 * which emits closed. The fields thus keep their values for the next showing.
 */
#include "app/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Найти"));
    FindEdit = new QLineEdit(this);
    MatchCase = new QCheckBox(QStringLiteral("С учетом регистра"), this);
    auto* direction = new QGroupBox(QStringLiteral("Направление"), this);
    Up = new QRadioButton(QStringLiteral("Вверх"), direction);
    Down = new QRadioButton(QStringLiteral("Вниз"), direction);
    Down->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(Up);
    directionLayout->addWidget(Down);
    FindNext = new QPushButton(QStringLiteral("Найти далее"), this);
    FindNext->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Отмена"), this);
    Result = new QLabel(this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Найти:"), this), 0, 0);
    layout->addWidget(FindEdit, 0, 1);
    layout->addWidget(FindNext, 0, 2);
    layout->addWidget(MatchCase, 1, 0, 1, 2);
    layout->addWidget(close, 1, 2);
    layout->addWidget(direction, 2, 0, 1, 2);
    layout->addWidget(Result, 3, 0, 1, 3);

    // An empty text asks for nothing, so the result line keeps its last message.
    connect(FindNext, &QPushButton::clicked, this, [this] {
        if (!FindEdit->text().isEmpty())
            emit findRequested(FindEdit->text(), Up->isChecked(), MatchCase->isChecked());
    });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

void TFindDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A window minimised with its parent is not closed.
    if (!event->spontaneous())
        emit closed();
}

// activeMatch is used only when matches is above zero; showResult(0, 0) gives the "not found"
// text.
void TFindDialog::showResult(int activeMatch, int matches)
{
    Result->setText(matches > 0 ? QStringLiteral("Совпадение %1 из %2").arg(activeMatch).arg(matches)
                                : QStringLiteral("Текст не найден"));
}
