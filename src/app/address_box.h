#pragma once

#include <QComboBox>
#include <QStringList>

// The address box: an editable drop-down of previously typed addresses,
// newest first, each once, at most TypedAddresses::MaxCount. Enter, or
// picking an address from the list, asks for the active view to navigate to
// the box's text in place; the window puts an address into the list once a
// navigation to it has started.
class TIEAddress : public QComboBox {
    Q_OBJECT
public:
    explicit TIEAddress(QWidget* parent = nullptr);

    QStringList typedAddresses() const;
    // Replaces the list; the box keeps its text.
    void setTypedAddresses(const QStringList& addresses);
    // Puts the address first in the list; false when the list stays as it
    // was (a blank text, or the address is first already).
    bool remember(const QString& address);
    // Puts the focus into the box with its whole text selected.
    void focusAndSelect();

signals:
    void navigateRequested(const QString& address);

protected:
    // The box itself receives the keys: it is the focus proxy of its line edit.
    void keyPressEvent(QKeyEvent* event) override;
};
