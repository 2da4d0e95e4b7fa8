/*
 * An editable combo box whose list is the history of typed addresses, newest first. Enter or a
 * choice from the list emits navigateRequested; the list changes only through remember() and
 * setTypedAddresses().
 */
#include "app/address_box.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "app/typed_addresses.h"

TIEAddress::TIEAddress(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // Keeps Qt from adding entries itself, which would bypass remember().
    setInsertPolicy(QComboBox::NoInsert);
    setMaxCount(TypedAddresses::MaxCount);
    connect(this, &QComboBox::textActivated, this, [this](const QString& text) {
        setEditText(text);
        emit navigateRequested(text);
    });
}

QStringList TIEAddress::typedAddresses() const
{
    QStringList addresses;
    for (int index = 0; index < count(); ++index)
        addresses.append(itemText(index));
    return addresses;
}

void TIEAddress::setTypedAddresses(const QStringList& addresses)
{
    // clear() also empties the edit field, so text being typed is saved and put back.
    const QString text = currentText();
    clear();
    addItems(addresses.mid(0, TypedAddresses::MaxCount));
    setEditText(text);
}

bool TIEAddress::remember(const QString& address)
{
    if (address.trimmed().isEmpty() || (count() > 0 && itemText(0) == address))
        return false;
    // A known address moves to the top instead of appearing twice; only a new one pushes the
    // oldest out of a full list. Without the case flag, "/A" and "/a" would match.
    const int existing = findText(address, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (existing >= 0)
        removeItem(existing);
    else if (count() == TypedAddresses::MaxCount)
        removeItem(count() - 1);
    insertItem(0, address);
    setCurrentIndex(0);
    return true;
}

void TIEAddress::focusAndSelect()
{
    setFocus(Qt::ShortcutFocusReason);
    lineEdit()->selectAll();
}

void TIEAddress::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries this modifier and must count as plain Enter.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!enter || modifiers != Qt::NoModifier) {
        QComboBox::keyPressEvent(event);
        return;
    }
    event->accept();
    emit navigateRequested(currentText());
}
