#include "downloads/answer_check.h"

#include "platform/net/http_response_headers.h"

AnswerCheck::Use AnswerCheck::use(const HttpResponseHeaders& answer, const Asked& asked)
{
    if (asked.range && answer.refusesRange())
        return Use::AskWithoutRange;
    if (answer.statusCode() != 206)
        return Use::Whole;
    // A part of something nobody asked a part of has no place in the file.
    if (!asked.range)
        return Use::Refuse;
    // A server that ignores If-Range sends a part of another entity.
    const QByteArray tag = answer.value("ETag").value_or(QByteArray());
    const QByteArray validator = !tag.isEmpty() ? tag : answer.value("Last-Modified").value_or(QByteArray());
    if (!asked.validator.isEmpty() && QString::fromLatin1(validator) != asked.validator)
        return Use::AskWithoutRange;
    // Several ranges in MIME framing, or none that can be read, are no bytes
    // of the resource.
    const auto range = answer.contentRange();
    const bool multipart =
        answer.value("Content-Type").value_or(QByteArray()).trimmed().toLower().startsWith("multipart/byteranges");
    if (!range || multipart)
        return Use::AskWithoutRange;
    // Another total is another entity under the same validator.
    if (asked.total != 0 && range->total != qint64(asked.total))
        return Use::AskWithoutRange;
    const auto length = answer.contentLength();
    if (length && *length != range->last - range->first + 1)
        return Use::AskWithoutRange;
    if (quint64(range->first) != asked.first)
        return Use::Refuse;
    const bool toTheEnd = asked.last == 0;
    if ((toTheEnd && range->total && range->last + 1 != *range->total) || (!toTheEnd && quint64(range->last) != asked.last))
        return Use::Refuse;
    return Use::Append;
}
