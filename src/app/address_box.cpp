#include "app/address_box.h"

#include <QKeyEvent>
#include <QLineEdit>

TIEAddress::TIEAddress(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxCount(25);
    connect(this, &QComboBox::textActivated, this, [this](const QString& text) {
        setEditText(text);
        emit navigateRequested(text);
    });
}

void TIEAddress::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const QString text = currentText();
    remember(text);
    event->accept();
    emit navigateRequested(text);
}

void TIEAddress::remember(const QString& address)
{
    if (address.trimmed().isEmpty())
        return;
    const int existing = findText(address, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (existing >= 0)
        removeItem(existing);
    insertItem(0, address);
    setCurrentIndex(0);
}
