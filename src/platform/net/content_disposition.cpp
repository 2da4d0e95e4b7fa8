#include "platform/net/content_disposition.h"

#include <QByteArray>
#include <QStringDecoder>

#include "platform/net/header_text.h"

namespace {

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    // Stateless, so that a sequence cut off at the end is an error rather
    // than input held back for more.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<QByteArray> percentDecode(QByteArrayView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.append(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return bytes;
}

// "charset'language'value" with the value percent-encoded.
std::optional<QString> decodeExtValue(QByteArrayView text)
{
    const qsizetype charsetEnd = text.indexOf('\'');
    if (charsetEnd < 0)
        return std::nullopt;
    const qsizetype languageEnd = text.indexOf('\'', charsetEnd + 1);
    if (languageEnd < 0)
        return std::nullopt;
    const QByteArrayView charset = text.first(charsetEnd);
    const std::optional<QByteArray> bytes = percentDecode(text.sliced(languageEnd + 1));
    if (!bytes)
        return std::nullopt;
    if (EqualsIgnoringCase(charset, "UTF-8"))
        return decodeUtf8(*bytes);
    if (EqualsIgnoringCase(charset, "ISO-8859-1"))
        return QString::fromLatin1(*bytes);
    return std::nullopt;
}

QString decodePlain(QByteArrayView bytes)
{
    if (std::optional<QString> text = decodeUtf8(bytes))
        return *text;
    QStringDecoder ansi("windows-1251", QStringDecoder::Flag::Stateless);
    return ansi(bytes);
}

// Walks "type; name=value; name="quoted \" value"" one parameter at a time.
class ParameterReader {
public:
    explicit ParameterReader(QByteArrayView text) : m_text(text) { skipType(); }

    // The next parameter; false at the end or when the rest cannot be read.
    // A parameter whose value is malformed comes with `valid` false.
    bool next(QByteArrayView* name, QByteArray* value, bool* valid)
    {
        while (true) {
            skipBlanks();
            if (m_pos >= m_text.size())
                return false;
            if (m_text[m_pos] == ';') {
                ++m_pos;
                continue;
            }
            const qsizetype nameStart = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != '=' && m_text[m_pos] != ';')
                ++m_pos;
            if (m_pos >= m_text.size() || m_text[m_pos] == ';')
                continue; // a parameter without a value says nothing
            *name = TrimBlanks(m_text.sliced(nameStart, m_pos - nameStart));
            ++m_pos;
            skipBlanks();
            if (m_pos < m_text.size() && m_text[m_pos] == '"')
                return readQuoted(value, valid);
            *valid = readToken(value);
            return true;
        }
    }

private:
    // The disposition type is not needed; a header that starts with a
    // parameter has none.
    void skipType()
    {
        const qsizetype semicolon = m_text.indexOf(';');
        const qsizetype equals = m_text.indexOf('=');
        if (equals < 0 || (semicolon >= 0 && semicolon < equals))
            m_pos = semicolon < 0 ? m_text.size() : semicolon;
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos]))
            ++m_pos;
    }

    void skipToSemicolon()
    {
        const qsizetype semicolon = m_text.indexOf(';', m_pos);
        m_pos = semicolon < 0 ? m_text.size() : semicolon;
    }

    bool readToken(QByteArray* value)
    {
        const qsizetype start = m_pos;
        skipToSemicolon();
        const QByteArrayView token = TrimBlanks(m_text.sliced(start, m_pos - start));
        *value = token.toByteArray();
        for (char c : token) {
            if (isControl(c) || c == '"' || c == '\\')
                return false;
        }
        return true;
    }

    // An unterminated quoted string swallows the rest of the header, so
    // nothing after it can be trusted.
    bool readQuoted(QByteArray* value, bool* valid)
    {
        value->clear();
        ++m_pos; // opening quote
        *valid = true;
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == '"') {
                skipBlanks();
                if (m_pos < m_text.size() && m_text[m_pos] != ';') {
                    *valid = false; // text after the closing quote
                    skipToSemicolon();
                }
                return true;
            }
            // Only \" and \\ are taken as escapes: servers put Windows
            // paths in quotes unescaped, and their backslashes must survive
            // to be treated as separators.
            if (c == '\\' && m_pos < m_text.size() && (m_text[m_pos] == '"' || m_text[m_pos] == '\\'))
                c = m_text[m_pos++];
            if (isControl(c))
                *valid = false;
            value->append(c);
        }
        m_pos = m_text.size();
        return false;
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QString> ContentDispositionFileName(QByteArrayView headerValue)
{
    std::optional<QByteArray> plain;
    std::optional<QByteArray> extended;
    ParameterReader reader(headerValue);
    QByteArrayView name;
    QByteArray value;
    bool valid = false;
    while (reader.next(&name, &value, &valid)) {
        std::optional<QByteArray>* slot = EqualsIgnoringCase(name, "filename")    ? &plain
                                          : EqualsIgnoringCase(name, "filename*") ? &extended
                                                                                  : nullptr;
        // The first occurrence counts, even a malformed one: a header that
        // repeats a parameter is ambiguous, not a second chance.
        if (slot && !slot->has_value())
            *slot = valid ? std::optional<QByteArray>(value) : std::optional<QByteArray>(QByteArray());
    }
    if (extended) {
        if (std::optional<QString> text = decodeExtValue(*extended); text && !text->isEmpty())
            return text;
    }
    if (plain && !plain->isEmpty())
        return decodePlain(*plain);
    return std::nullopt;
}
