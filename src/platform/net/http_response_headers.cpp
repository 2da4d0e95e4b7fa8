/*
 * Turns raw header lines into a status, a reason and a list of name-value pairs, then answers
 * questions about them on demand. addLine() counts each line against the limits and passes it to
 * startResponse() or addHeader(). The getters parse the stored text anew at each call and keep no
 * result, so they reflect whatever has been fed so far. Malformed input gives an empty result or
 * 0, and a bad header line is dropped without stopping the block.
 */
#include "platform/net/http_response_headers.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <limits>

#include "platform/net/header_text.h"

namespace {

// An HTTP date in its one current form, "Sun, 06 Nov 1994 08:49:37 GMT"
// (the day's name is not checked); invalid for anything else.
QDateTime httpDate(const QByteArray& text)
{
    const qsizetype comma = text.indexOf(", ");
    if (comma < 0 || !text.endsWith(" GMT"))
        return QDateTime();
    const QString moment = QString::fromLatin1(text.sliced(comma + 2).chopped(4));
    // The C locale reads English month names whatever the user's language is. The pattern holds no
    // zone, so the date and time read are taken over unchanged as UTC.
    const QDateTime parsed = QLocale::c().toDateTime(moment, QStringLiteral("dd MMM yyyy HH:mm:ss"));
    return parsed.isValid() ? QDateTime(parsed.date(), parsed.time(), QTimeZone::utc()) : QDateTime();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters allowed in a header name.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// A plain non-negative decimal number that fits in qint64.
std::optional<qint64> parseDecimal(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        const int digit = c - '0';
        // Tests before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a next digit 7 still fits and gives the largest qint64, while an 8 is
        // refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The elements of a comma-separated header list, blanks trimmed.
QList<QByteArrayView> splitList(QByteArrayView text)
{
    // The elements are views into `text`, which must outlive them. Empty elements are kept: "5,"
    // gives "5" and an empty one, and an empty text gives one empty element.
    QList<QByteArrayView> elements;
    qsizetype start = 0;
    for (qsizetype comma = text.indexOf(','); comma >= 0; comma = text.indexOf(',', start)) {
        elements.append(TrimBlanks(text.sliced(start, comma - start)));
        start = comma + 1;
    }
    elements.append(TrimBlanks(text.sliced(start)));
    return elements;
}

// "HTTP/<version> <3 digits>[ <reason>]"; the code is 0 when malformed.
int parseStatusCode(QByteArrayView line, QByteArray* reason)
{
    // The caller has already matched "HTTP/". The version may lack a minor part, so "HTTP/2 200"
    // gives 200 with an empty reason.
    qsizetype i = 5; // past "HTTP/"
    const qsizetype versionStart = i;
    while (i < line.size() && (isDigit(line[i]) || line[i] == '.'))
        ++i;
    if (i == versionStart || i >= line.size() || line[i] != ' ')
        return 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    if (line.size() - i < 3 || !isDigit(line[i]) || !isDigit(line[i + 1]) || !isDigit(line[i + 2]))
        return 0;
    const int code = (line[i] - '0') * 100 + (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
    i += 3;
    // A fourth digit or a letter right after the code makes the line malformed: "2000" is not read
    // as 200.
    if (i < line.size() && !IsBlank(line[i]))
        return 0;
    if (code < 100 || code > 599)
        return 0;
    *reason = TrimBlanks(line.sliced(i)).toByteArray();
    return code;
}

} // namespace

void HttpResponseHeaders::addLine(QByteArrayView line)
{
    if (m_overflowed)
        return;
    const qsizetype rawSize = line.size();
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);

    if (line.startsWith("HTTP/")) {
        // The count of responses is never reset, so it bounds a whole chain of redirects. This
        // test comes before the one for m_ended because a status line is what reopens a closed
        // block.
        if (++m_responses > MaxResponses || rawSize > MaxBytes) {
            m_overflowed = true;
            return;
        }
        startResponse(line);
        m_bytes = rawSize;
        return;
    }
    if (++m_lines > MaxLines || (m_bytes += rawSize) > MaxBytes) {
        m_overflowed = true;
        return;
    }
    if (m_ended)
        return;
    if (line.isEmpty()) {
        m_ended = true;
        return;
    }
    addHeader(line);
}

void HttpResponseHeaders::startResponse(QByteArrayView statusLine)
{
    m_headers.clear();
    m_reason.clear();
    m_status = parseStatusCode(statusLine, &m_reason);
    if (m_status == 0)
        m_reason.clear();
    m_lines = 1;
    m_ended = false;
    m_canFold = false;
}

void HttpResponseHeaders::addHeader(QByteArrayView line)
{
    // Cleared before any check, so that a continuation after a dropped line is dropped as well and
    // does not join the header stored before it. addLine() has taken out empty lines, so front()
    // is valid below.
    const bool fold = m_canFold;
    m_canFold = false;
    // Bare CR, LF or NUL inside a line never belong to a header.
    if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
        return;
    if (IsBlank(line.front())) {
        if (!fold)
            return;
        const QByteArrayView more = TrimBlanks(line);
        QByteArray& value = m_headers.back().second;
        if (!more.isEmpty())
            value += (value.isEmpty() ? QByteArray() : QByteArray(" ")) + more.toByteArray();
        m_canFold = true;
        return;
    }
    const qsizetype colon = line.indexOf(':');
    // Drops a line with no colon and one with an empty name. A blank before the colon, as in "Name
    // : x", fails the token check that follows.
    if (colon <= 0)
        return;
    const QByteArrayView name = line.first(colon);
    if (!isToken(name))
        return;
    // Lower-case names let contentLength() and acceptsByteRanges() compare keys directly. Repeated
    // names are kept as separate entries in the order they came.
    m_headers.append({name.toByteArray().toLower(), TrimBlanks(line.sliced(colon + 1)).toByteArray()});
    m_canFold = true;
}

int HttpResponseHeaders::statusCode() const { return m_status; }

QByteArray HttpResponseHeaders::reasonPhrase() const { return m_reason; }

std::optional<QByteArray> HttpResponseHeaders::value(QByteArrayView name) const
{
    for (const auto& [key, value] : m_headers) {
        if (EqualsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

std::optional<qint64> HttpResponseHeaders::contentLength() const
{
    // Duplicates, and lists like "5, 5", are fine only when they all agree.
    std::optional<qint64> length;
    for (const auto& [key, value] : m_headers) {
        if (key != "content-length")
            continue;
        for (const QByteArrayView element : splitList(value)) {
            const std::optional<qint64> number = parseDecimal(element);
            // One bad or differing element voids the whole answer, even after a good one: "5, 5"
            // gives 5, but "5, 6" and "5, x" give nothing.
            if (!number || (length && *length != *number))
                return std::nullopt;
            length = number;
        }
    }
    return length;
}

std::optional<HttpResponseHeaders::ContentRange> HttpResponseHeaders::contentRange() const
{
    const std::optional<QByteArray> header = value("content-range");
    if (!header)
        return std::nullopt;
    QByteArrayView text = TrimBlanks(*header);
    if (text.size() < 6 || !EqualsIgnoringCase(text.first(5), "bytes") || !IsBlank(text[5]))
        return std::nullopt;
    text = TrimBlanks(text.sliced(6));
    const qsizetype dash = text.indexOf('-');
    const qsizetype slash = text.indexOf('/');
    if (dash < 0 || slash < dash)
        return std::nullopt;
    const std::optional<qint64> first = parseDecimal(text.first(dash));
    const std::optional<qint64> last = parseDecimal(text.sliced(dash + 1, slash - dash - 1));
    if (!first || !last || *first > *last)
        return std::nullopt;
    ContentRange range{*first, *last, std::nullopt};
    const QByteArrayView total = text.sliced(slash + 1);
    if (total != "*") {
        range.total = parseDecimal(total);
        // Positions count from 0, so the last byte of 1234 is 1233.
        if (!range.total || range.last >= *range.total)
            return std::nullopt;
    }
    return range;
}

bool HttpResponseHeaders::acceptsByteRanges() const
{
    for (const auto& [key, value] : m_headers) {
        if (key != "accept-ranges")
            continue;
        for (const QByteArrayView element : splitList(value)) {
            if (EqualsIgnoringCase(element, "bytes"))
                return true;
        }
    }
    return false;
}

bool HttpResponseHeaders::overflowed() const { return m_overflowed; }

bool HttpResponseHeaders::isContentEncoded() const
{
    const std::optional<QByteArray> encoding = value("Content-Encoding");
    if (!encoding)
        return false;
    // A list such as "identity, gzip" is compared whole and so counts as encoded.
    const QByteArray name = encoding->trimmed();
    return !name.isEmpty() && !EqualsIgnoringCase(name, "identity");
}

bool HttpResponseHeaders::refusesRange() const
{
    // Positions in an encoded part count encoded bytes, so they do not match a file of plain ones.
    // Any other code, 200 included, gives false here.
    return statusCode() == 416 || (statusCode() == 206 && isContentEncoded());
}

QByteArray HttpResponseHeaders::strongValidator() const
{
    const std::optional<QByteArray> tag = value("etag");
    // A weak tag ends the search with no fall back to the date. An ETag header with an empty value
    // is treated like a missing one.
    if (tag && !tag->isEmpty())
        return tag->startsWith("W/") ? QByteArray() : *tag;
    const QByteArray modified = value("last-modified").value_or(QByteArray());
    const QDateTime modifiedAt = httpDate(modified);
    const QDateTime answeredAt = httpDate(value("date").value_or(QByteArray()));
    // A resource can change twice within one second under the same date. Modified at 08:49:36 and
    // answered at 08:49:37 passes; equal times do not. The date is returned as the server wrote
    // it.
    if (!modifiedAt.isValid() || !answeredAt.isValid() || modifiedAt.secsTo(answeredAt) < 1)
        return QByteArray();
    return modified;
}

std::optional<qint64> HttpResponseHeaders::retryAfter() const
{
    const QByteArray wait = value("retry-after").value_or(QByteArray());
    if (wait.isEmpty())
        return std::nullopt;
    // A signed number such as "-5" is not all digits, so it is tried as a date and gives nothing.
    // Digits too large for qint64 give nothing either.
    if (std::all_of(wait.begin(), wait.end(), isDigit)) {
        bool ok = false;
        const qint64 seconds = wait.toLongLong(&ok);
        return ok ? std::optional<qint64>(seconds) : std::nullopt;
    }
    const QDateTime until = httpDate(wait);
    // Measured against the server's own clock when it gives it.
    QDateTime answeredAt = httpDate(value("date").value_or(QByteArray()));
    if (!answeredAt.isValid())
        answeredAt = QDateTime::currentDateTimeUtc();
    if (!until.isValid())
        return std::nullopt;
    // With a Date of 08:49:37 and a retry date of 08:50:07 the wait is 30 seconds, even if the
    // local clock is wrong.
    return std::max<qint64>(0, answeredAt.secsTo(until));
}
