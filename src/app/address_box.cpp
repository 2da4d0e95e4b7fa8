#include "app/address_box.h"

#include <QKeyEvent>
#include <QLineEdit>

TIEAddress::TIEAddress(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxCount(25);
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::textActivated, this, [this](const QString& text) {
        setEditText(text);
        emit navigateRequested(text);
    });
}

bool TIEAddress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && modifiers == Qt::NoModifier) {
            const QString text = currentText();
            remember(text);
            emit navigateRequested(text);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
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
