#pragma once

#include <QComboBox>

// The address box: an editable drop-down of previously typed addresses.
// Enter, or picking an address from the list, asks for the active view to
// navigate to the box's text in place.
class TIEAddress : public QComboBox {
    Q_OBJECT
public:
    explicit TIEAddress(QWidget* parent = nullptr);

signals:
    void navigateRequested(const QString& address);

protected:
    // The box itself receives the keys: it is the focus proxy of its line edit.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void remember(const QString& address);
};
