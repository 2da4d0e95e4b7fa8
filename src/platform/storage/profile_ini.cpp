#include "platform/storage/profile_ini.h"

#include <limits>
#include <optional>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    // Letters count up to 'f' whatever the base, so this test is what rejects them in decimal: 'a'
    // is 10, valid in base 16 and -1 in base 10.
    return value < base ? value : -1;
}

// Magnitude of ASCII digits in `base`; nothing when empty, not a digit or
// above `limit`.
std::optional<qint64> magnitude(QStringView digits, int base, qint64 limit)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        const int digit = digitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // Testing after each digit keeps `value` within `limit` before the next multiplication, so
        // long digit strings cannot overflow qint64.
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

// Hex text stands for a 32-bit pattern, so "0xFFFFFFFF" is -1 as the
// private-profile functions read it.
std::optional<int> hexInteger(QStringView digits)
{
    const auto value = magnitude(digits, 16, std::numeric_limits<quint32>::max());
    if (!value)
        return std::nullopt;
    return static_cast<int>(static_cast<quint32>(*value));
}

std::optional<int> decimalInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    // Widening comes before the negation because the int minimum has no positive int counterpart.
    const qint64 limit = negative ? -qint64(std::numeric_limits<int>::min())
                                  : qint64(std::numeric_limits<int>::max());
    const auto value = magnitude(text, 10, limit);
    if (!value)
        return std::nullopt;
    return static_cast<int>(negative ? -*value : *value);
}

std::optional<int> parsedInteger(QStringView text, IniNumberRule rule)
{
    const QStringView number = trimmedBlanks(text);
    // A bare "0x" is too short for this branch and fails as decimal at the 'x'. So does "-0x10",
    // since a sign is only understood before decimal digits.
    if (number.size() > 2 && (number.startsWith(u"0x") || number.startsWith(u"0X")))
        return hexInteger(number.sliced(2));
    if (rule == IniNumberRule::DollarHex && number.startsWith(u'$'))
        return hexInteger(number.sliced(1));
    return decimalInteger(number);
}

} // namespace

int IniInteger(const QString& text, int fallback, IniNumberRule rule)
{
    return parsedInteger(text, rule).value_or(fallback);
}

int ReadIniInteger(const ProfileIni& ini, const QString& section, const QString& key, int fallback,
                   IniNumberRule rule)
{
    return IniInteger(ini.readString(section, key, QString()), fallback, rule);
}

bool ReadIniBool(const ProfileIni& ini, const QString& section, const QString& key, bool fallback,
                 IniNumberRule rule)
{
    const auto value = parsedInteger(ini.readString(section, key, QString()), rule);
    return value ? *value != 0 : fallback;
}

void WriteIniInteger(ProfileIni& ini, const QString& section, const QString& key, int value)
{
    ini.writeString(section, key, QString::number(value));
}

void WriteIniBool(ProfileIni& ini, const QString& section, const QString& key, bool value)
{
    ini.writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
