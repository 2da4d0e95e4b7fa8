#pragma once

#include <QLineEdit>

// A box for a whole number: digits and one sign in front. Other characters
// are dropped when the text is set, and a text without digits shows as "0"
// once it is set or the box loses the focus.
class PortEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PortEdit(QWidget* parent = nullptr);

    void setNumberText(const QString& text);
    static QString numberText(const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
