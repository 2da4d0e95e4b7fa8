/*
 * Limits typed text with a validator and cleans set text with numberText; both look at characters
 * only, so the number's range is left unchecked.
 */
#include "settings/port_edit.h"

#include <QRegularExpressionValidator>

PortEdit::PortEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), this));
}

QString PortEdit::numberText(const QString& text)
{
    QString result;
    // A sign is kept only while the result is empty: "a-8-0" gives "-80", and a lone "+" ends as
    // "0".
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128)
            result += c;
        else if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && result.isEmpty())
            result += c;
    }
    const bool hasDigits = std::any_of(result.begin(), result.end(), [](QChar c) { return c.isDigit(); });
    return hasDigits ? result : QStringLiteral("0");
}

void PortEdit::setNumberText(const QString& text)
{
    setText(numberText(text));
}

void PortEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    setNumberText(text());
}
