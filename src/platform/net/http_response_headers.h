#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

// The header block of one HTTP response, fed line by line as libcurl hands
// it over (each line with or without its CR LF). A status line ("HTTP/1.1 206
// Partial Content") starts a new response and forgets the previous one, so
// after redirects and interim 1xx responses only the last response is held.
// The block ends at the first empty line; lines after it are ignored until
// the next status line. Hostile input is bounded: past MaxLines lines or
// MaxBytes bytes in one response, or past MaxResponses responses, the parser
// stops taking lines and overflowed() stays true (the caller aborts).
class HttpResponseHeaders {
public:
    static constexpr int MaxLines = 200;
    static constexpr qsizetype MaxBytes = 64 * 1024;
    static constexpr int MaxResponses = 32;

    // Bytes first..last (inclusive) of a resource of `total` bytes; no total
    // when the server sent "*".
    struct ContentRange {
        qint64 first = 0;
        qint64 last = 0;
        std::optional<qint64> total;
        bool operator==(const ContentRange&) const = default;
    };

    void addLine(QByteArrayView line);

    // The three-digit status code of the last status line; 0 when there was
    // none or it was malformed.
    int statusCode() const;
    // The reason phrase of the last status line, possibly empty.
    QByteArray reasonPhrase() const;

    // The value of the first header of that name (any case), without the
    // blanks around it; folded continuation lines are joined with one blank.
    std::optional<QByteArray> value(QByteArrayView name) const;

    // The Content-Length in bytes; nothing when it is missing, not a plain
    // decimal number, too large for qint64, or given more than once with
    // different values.
    std::optional<qint64> contentLength() const;
    // The Content-Range "bytes first-last/total" (total may be "*"); nothing
    // when it is missing or malformed (first > last, last >= total, or the
    // unsatisfied form "bytes */total").
    std::optional<ContentRange> contentRange() const;
    // True when Accept-Ranges lists "bytes".
    bool acceptsByteRanges() const;
    // True when a Content-Encoding other than "identity" is named: the body
    // is not the resource's own bytes.
    bool isContentEncoded() const;
    // True when this answer to a range request cannot be added to the bytes
    // already there: the range is not satisfiable (416), or the part came
    // encoded.
    bool refusesRange() const;
    // The validator that an If-Range may name for this answer's entity: an
    // ETag that is not weak; with no ETag at all, a Last-Modified date at
    // least one second before the answer's Date (a date is strong only so);
    // empty otherwise.
    QByteArray strongValidator() const;
    // How many seconds the server asks to wait before the next request
    // (Retry-After: a number of seconds, or an HTTP date less the answer's
    // Date); nothing when it names no wait that can be read. A date in the
    // past is no wait (0).
    std::optional<qint64> retryAfter() const;

    bool overflowed() const;

private:
    void startResponse(QByteArrayView statusLine);
    void addHeader(QByteArrayView line);

    int m_status = 0;
    QByteArray m_reason;
    QList<std::pair<QByteArray, QByteArray>> m_headers; // names in lower case
    int m_lines = 0;
    qsizetype m_bytes = 0;
    int m_responses = 0;
    bool m_ended = false;     // the empty line that closes the block was seen
    bool m_canFold = false;   // the previous line was a stored header
    bool m_overflowed = false;
};
