/*
 * Fetches one byte range of a download over its own connection, or the entire entity when asked
 * for it whole. start() binds, and the transfer calls back: BeginningTransaction adds the range
 * headers, OnResponse decides whether the answer fits, and OnDataAvailable buffers bytes and
 * passes them to the target file in blocks. finish() reports the end at most once, and not at all
 * after the owner's own stop(). m_next, the next byte to take, must not pass m_end.
 */
#include "downloads/range_fetch.h"

#include <algorithm>

#include "downloads/answer_check.h"
#include "downloads/target_file.h"
#include "platform/net/bind_context.h"
#include "platform/net/data_stream.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/url_service.h"
#include "platform/net/url_transfer.h"

namespace {

// Blocks as the target file hands them to its writer.
constexpr qsizetype BlockSize = 512 * 1024;

} // namespace

RangeFetch::RangeFetch(UrlService& service, const Request& request, TargetFile& file, quint64 first, quint64 end,
                       const QString& validator, quint64 total, bool whole, Events events)
    : m_service(service)
    , m_request(request)
    , m_file(file)
    , m_context(std::make_shared<BindContext>())
    , m_first(first)
    , m_next(first)
    , m_end(end)
    , m_validator(validator)
    , m_total(total)
    , m_whole(whole)
    , m_events(std::move(events))
{
}

RangeFetch::~RangeFetch()
{
    stop();
}

HResult RangeFetch::start()
{
    // The context is new: its slot is empty.
    static_cast<void>(m_context->RegisterBindStatusCallback(this, nullptr));
    UrlTransfer* transfer = nullptr;
    const HResult result = m_service.BindToStorage(m_request.moniker, m_context, &transfer);
    // A bind that goes on in the background counts as started too, so the caller sees S_OK for
    // both codes.
    if (result != S_OK && result != MK_S_ASYNCHRONOUS)
        return result;
    m_transfer = transfer;
    return S_OK;
}

void RangeFetch::stop()
{
    // The job counts the bytes taken as written: they are, or the file's
    // error says why not.
    static_cast<void>(handOver());
    // Set before Release(), so a callback that comes in meanwhile finds the fetch ended.
    m_ended = true;
    if (m_transfer) {
        m_transfer->Release();
        m_transfer = nullptr;
    }
}

void RangeFetch::shorten(quint64 end)
{
    // The end is only lowered, and not below the bytes already taken: with m_next 300 and m_end
    // 1000, 600 gives 600, 100 gives 300 and 2000 leaves 1000.
    m_end = std::max(m_next, std::min(m_end, end));
}

void RangeFetch::finish(Outcome outcome, HResult result)
{
    if (m_ended)
        return;
    // Runs before the event, so the handler finds the buffered bytes handed over and the transfer
    // released.
    stop();
    m_events.ended(*this, outcome, result);
}

HResult RangeFetch::handOver()
{
    if (m_buffer.isEmpty())
        return S_OK;
    const qsizetype size = m_buffer.size();
    // The buffer is emptied as it is handed over, so a block whose write failed is not offered
    // again by stop().
    const HResult written = m_file.writeAt(m_bufferAt, std::exchange(m_buffer, QByteArray()));
    m_bufferAt += quint64(size);
    return written;
}

HResult RangeFetch::OnStartBinding(UrlTransfer* transfer)
{
    if (m_ended)
        return E_ABORT;
    m_transfer = transfer;
    return S_OK;
}

HResult RangeFetch::GetPriority(int& priority)
{
    priority = 0;
    return m_ended ? E_ABORT : S_OK;
}

HResult RangeFetch::OnProgress(quint64, quint64, quint32, const QString&)
{
    return m_ended ? E_ABORT : S_OK;
}

HResult RangeFetch::GetBindInfo(quint32& bindFlags, BindInfo& info)
{
    bindFlags = m_request.bindFlags;
    info = BindInfo();
    info.bindFlags = m_request.bindFlags;
    info.bindVerb = BINDVERB_GET;
    return S_OK;
}

HResult RangeFetch::BeginningTransaction(const QString&, const QString&, quint32, QString& additionalHeaders)
{
    if (m_ended)
        return E_ABORT;
    QString block;
    for (const QString& line : m_request.headerLines)
        block += line + QStringLiteral("\r\n");
    // Remembered because shorten() may move m_end before the answer comes, and the answer is
    // checked against what was asked. The header includes its last byte, so a range from 0 with
    // end 1000 asks for 0-999. An end of 0 would wrap around when 1 is taken off, hence the test.
    m_askedFirst = m_next;
    m_askedLast = m_end > 0 ? m_end - 1 : 0;
    if (!m_whole) {
        block += QStringLiteral("Range: bytes=%1-%2\r\n").arg(m_askedFirst).arg(m_askedLast);
        block += QStringLiteral("If-Range: ") + m_validator + QStringLiteral("\r\n");
    }
    additionalHeaders = block;
    return S_OK;
}

HResult RangeFetch::OnResponse(quint32 responseCode, const QString&, const QString&, QString&)
{
    if (m_ended)
        return E_ABORT;
    const HttpResponseHeaders* answer = m_transfer ? m_transfer->HttpInfo() : nullptr;
    if (!answer) {
        finish(Outcome::Failed, INET_E_DOWNLOAD_FAILURE);
        return E_ABORT;
    }
    if (m_whole) {
        const auto length = answer->contentLength();
        // The length becomes m_end, which tells when the fetch is complete, so it must be known
        // and positive. With a content encoding it would count the encoded bytes.
        if (responseCode != 200 || answer->isContentEncoded() || !length || *length <= 0) {
            finish(Outcome::Failed, INET_E_DOWNLOAD_FAILURE);
            return E_ABORT;
        }
        m_end = quint64(*length);
        m_total = m_end;
        m_validator = QString::fromLatin1(answer->strongValidator());
        return S_OK;
    }
    // A refusal of the split, or of this request now (a server busy or
    // rate-limited), leaves the bytes already verified as they are.
    if (responseCode >= 300 || answer->isContentEncoded()) {
        finish(Outcome::Refused, E_ABORT);
        return E_ABORT;
    }
    AnswerCheck::Asked asked;
    asked.range = true;
    asked.first = m_askedFirst;
    asked.last = m_askedLast;
    asked.validator = m_validator;
    asked.total = m_total;
    // Only Append lets the transfer go on; the other cases end the fetch before a byte is taken.
    switch (AnswerCheck::use(*answer, asked)) {
    case AnswerCheck::Use::Append:
        return S_OK;
    case AnswerCheck::Use::Refuse:
        finish(Outcome::Refused, E_ABORT);
        return E_ABORT;
    case AnswerCheck::Use::Whole:
    case AnswerCheck::Use::AskWithoutRange:
        break;
    }
    // Bytes of another version: none of them is written.
    finish(Outcome::OtherEntity, E_ABORT);
    return E_ABORT;
}

HResult RangeFetch::OnDataAvailable(quint32, quint64, DataStream& stream)
{
    if (m_ended)
        return E_ABORT;
    const QByteArrayView waiting = stream.Peek();
    // Bytes past the range's end belong to another connection now.
    const qsizetype take = qsizetype(std::min<quint64>(quint64(waiting.size()), m_end - m_next));
    const quint64 at = m_next;
    if (m_buffer.isEmpty()) {
        m_bufferAt = m_next;
        m_buffer.reserve(BlockSize);
    }
    m_buffer.append(waiting.data(), take);
    m_next += quint64(take);
    const QByteArrayView taken = waiting.first(take);
    const bool done = m_next >= m_end;
    // BlockSize is a threshold, not a cap: 500 KiB in the buffer plus 64 KiB arriving go out as
    // one block of 564 KiB. The range's last bytes go out whatever their number.
    if (m_buffer.size() >= BlockSize || done) {
        if (const HResult written = handOver(); Failed(written)) {
            finish(Outcome::Failed, written);
            return written;
        }
    }
    const bool goOn = m_events.data(*this, at, taken);
    // The handler's view points at the stream's bytes, so they are skipped only after it returns.
    // Surplus bytes past the end are skipped as well.
    stream.Skip(waiting.size());
    if (!goOn)
        return E_ABORT;
    if (done)
        finish(Outcome::Done, S_OK);
    return S_OK;
}

HResult RangeFetch::OnStopBinding(HResult result, const QString&)
{
    if (m_ended)
        return S_OK;
    // The rest of the buffer goes out first, so a write error outranks the transfer's own result.
    // A transfer that ends with S_OK at byte 900 of 1000 still counts as failed.
    const HResult written = handOver();
    if (Failed(written))
        finish(Outcome::Failed, written);
    else if (result == S_OK && m_next >= m_end)
        finish(Outcome::Done, S_OK);
    else
        // Closed early, reset or timed out.
        finish(Outcome::Failed, result == S_OK ? INET_E_DOWNLOAD_FAILURE : result);
    return S_OK;
}

HResult RangeFetch::Authenticate(QWidget*& window, QString& userName, QString& password)
{
    // The request's stored name and password are the answer, with no window given for a prompt.
    window = nullptr;
    userName = m_request.userName;
    password = m_request.password;
    return S_OK;
}

HResult RangeFetch::GetWindow(const QUuid&, QWidget*& window)
{
    window = nullptr;
    return S_OK;
}

HResult RangeFetch::OnSecurityProblem(quint32)
{
    // The first connection was asked; an extra one never waives a problem.
    return E_ABORT;
}
