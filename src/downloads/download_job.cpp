/*
 * Shares the rest of one file among several connections and reports how the whole ended. start()
 * lays the file out as pieces in offset order, and fill() hands them out through takeWork() and
 * open() until the connection limit is reached. Fetches report through fetchData() and
 * fetchEnded(), the first connection through firstWrote() and firstEnded(); either ending leads
 * back to fill() and checkEnd() or, on a lasting failure, to fail(). All of them share the piece
 * list, the limit and the last failure.
 */
#include "downloads/download_job.h"

#include <algorithm>

#include "downloads/auto_resume.h"
#include "downloads/target_file.h"

namespace {

// Halves of a range smaller than this are not worth a request of their own.
constexpr quint64 MinPiece = 1024 * 1024;

} // namespace

DownloadJob::DownloadJob(UrlService& service, const RangeFetch::Request& request, TargetFile& file,
                         const QString& validator, quint64 total, quint64 first, int connections, Events events)
    : m_service(service)
    , m_request(request)
    , m_file(file)
    , m_validator(validator)
    , m_total(total)
    , m_first(first)
    , m_limit(std::max(1, connections))
    , m_events(std::move(events))
{
}

DownloadJob::~DownloadJob()
{
    // Stopped fetches are deleted later from the event loop and can outlive the job; their
    // callbacks hold this, so they have to be stopped here.
    abort();
}

void DownloadJob::start()
{
    // Ranges that a run before left in the file stay; the first connection
    // writes up to the first of them, the gaps after it are to do.
    quint64 next = m_first;
    // With first 0, total 100 and a written range 40 to 60, the pieces become 0 to 40 for the
    // first connection, 40 to 60 already complete and 60 to 100 to do, and m_held is 20. The
    // clipping drops what lies before m_first, overlaps an earlier range or passes the total.
    for (const auto& [begin, end] : m_file.writtenRanges()) {
        const quint64 from = std::max(begin, next);
        const quint64 to = std::min(end, m_total);
        if (from >= to)
            continue;
        if (from > next)
            m_pieces.push_back({next, next, from, nullptr, m_pieces.empty()});
        m_pieces.push_back({from, to, to});
        m_held += to - from;
        next = to;
    }
    if (next < m_total)
        m_pieces.push_back({next, next, m_total, nullptr, m_pieces.empty()});
    m_running = true;
    m_firstRunning = true;
    fill();
}

void DownloadJob::abort()
{
    m_running = false;
    for (RangeFetch* fetch : m_fetches) {
        fetch->stop();
        fetch->deleteLater();
    }
    m_fetches.clear();
    // The positions stay, so done() still answers after a stop; only the pointers go, as their
    // fetches are about to be deleted.
    for (Piece& piece : m_pieces)
        piece.fetch = nullptr;
}

quint64 DownloadJob::firstEnd() const
{
    for (const Piece& piece : m_pieces) {
        if (piece.byFirst)
            return piece.end;
    }
    return m_first;
}

void DownloadJob::firstWrote(quint64 next)
{
    for (Piece& piece : m_pieces) {
        // takeWork() may have cut this range while bytes were on their way; without the clamp
        // done() would count bytes that belong to the next piece.
        if (piece.byFirst)
            piece.next = std::min(next, piece.end);
    }
}

void DownloadJob::firstEnded(HResult result)
{
    if (!m_firstRunning)
        return;
    m_firstRunning = false;
    // With the mark gone, an unfinished rest looks like any idle piece, and takeWork() can give it
    // to another connection from its next byte on.
    for (Piece& piece : m_pieces)
        piece.byFirst = false;
    if (Failed(result)) {
        m_lastFailure = result;
        if (!AutoResume::IsTransient(result, 0)) {
            fail(result);
            return;
        }
        if (!goOnWithFewer(result))
            return;
    }
    fill();
    checkEnd();
}

quint64 DownloadJob::done() const
{
    quint64 bytes = 0;
    for (const Piece& piece : m_pieces)
        bytes += piece.next - piece.first;
    return bytes;
}

int DownloadJob::connections() const
{
    return int(m_fetches.size()) + (m_firstRunning ? 1 : 0);
}

void DownloadJob::fill()
{
    while (m_running && connections() < m_limit) {
        Piece* piece = takeWork();
        if (!piece)
            return;
        open(*piece, false);
    }
}

DownloadJob::Piece* DownloadJob::takeWork()
{
    for (Piece& piece : m_pieces) {
        if (!piece.fetch && !piece.byFirst && !piece.complete())
            return &piece;
    }
    Piece* largest = nullptr;
    for (Piece& piece : m_pieces) {
        if ((piece.fetch || piece.byFirst) && piece.end - piece.next >= 2 * MinPiece
            && (!largest || piece.end - piece.next > largest->end - largest->next))
            largest = &piece;
    }
    if (!largest)
        return nullptr;
    // A piece with 10 MiB to 30 MiB left is cut at 20 MiB: the new piece gets 20 to 30, the old
    // one ends at 20. The new piece must read largest->end before that is lowered. Inserting right
    // after it keeps offset order, and a std::list leaves pointers to the other pieces valid.
    const quint64 middle = largest->next + (largest->end - largest->next) / 2;
    const auto after = std::next(std::find_if(m_pieces.begin(), m_pieces.end(),
                                              [largest](const Piece& piece) { return &piece == largest; }));
    Piece& taken = *m_pieces.insert(after, {middle, middle, largest->end});
    largest->end = middle;
    // A fetch is told its new end here; the first connection has to learn it from firstEnd().
    if (largest->fetch)
        largest->fetch->shorten(middle);
    return &taken;
}

void DownloadJob::open(Piece& piece, bool whole)
{
    auto* fetch = new RangeFetch(m_service, m_request, m_file, piece.next, piece.end, m_validator, m_total, whole,
                                 fetchEvents());
    piece.fetch = fetch;
    m_fetches.insert(fetch);
    if (const HResult started = fetch->start(); Failed(started)) {
        // The service takes no more now: the job goes on with what runs.
        piece.fetch = nullptr;
        release(*fetch);
        m_limit = std::max(1, connections());
        m_lastFailure = started;
    }
}

RangeFetch::Events DownloadJob::fetchEvents()
{
    return {[this](RangeFetch& fetch, quint64 offset, QByteArrayView bytes) { return fetchData(fetch, offset, bytes); },
            [this](RangeFetch& fetch, RangeFetch::Outcome outcome, HResult result) {
                fetchEnded(fetch, outcome, result);
            }};
}

bool DownloadJob::fetchData(RangeFetch& fetch, quint64 offset, QByteArrayView bytes)
{
    Piece* piece = pieceOf(fetch);
    if (!piece)
        return false;
    if (m_startedOver && !m_wholeReported) {
        // The answer of the new start names the entity and its size.
        m_wholeReported = true;
        m_total = fetch.total();
        m_validator = fetch.validator();
        m_events.startedOver(m_validator, m_total);
    }
    piece->next = fetch.next();
    // A fetch of the whole entity begins with a piece whose end is 0; the real end arrives here.
    piece->end = fetch.end();
    return m_events.data(offset, bytes);
}

void DownloadJob::fetchEnded(RangeFetch& fetch, RangeFetch::Outcome outcome, HResult result)
{
    if (Piece* piece = pieceOf(fetch)) {
        piece->next = fetch.next();
        if (piece->end == 0)
            piece->end = fetch.end();
        piece->fetch = nullptr;
    }
    release(fetch);
    switch (outcome) {
    case RangeFetch::Outcome::Done:
        break;
    case RangeFetch::Outcome::Failed:
        // A full disk or a refused write ends the download; a broken
        // connection gives its range back to the others.
        if (!AutoResume::IsTransient(result, 0)) {
            fail(result);
            return;
        }
        m_lastFailure = result;
        if (!goOnWithFewer(result))
            return;
        break;
    case RangeFetch::Outcome::Refused:
        // Refused with nothing else running: the server takes no ranges
        // now; the download fails rather than ask for ever.
        if (!goOnWithFewer(INET_E_DOWNLOAD_FAILURE))
            return;
        break;
    case RangeFetch::Outcome::OtherEntity:
        startOver();
        return;
    }
    fill();
    checkEnd();
}

bool DownloadJob::goOnWithFewer(HResult failure)
{
    // The ended connection is already out of the count, so losing one of four makes the limit
    // three, and nothing raises it later.
    m_limit = std::max(1, connections());
    if (connections() > 0)
        return true;
    fail(failure);
    return false;
}

DownloadJob::Piece* DownloadJob::pieceOf(const RangeFetch& fetch)
{
    for (Piece& piece : m_pieces) {
        if (piece.fetch == &fetch)
            return &piece;
    }
    return nullptr;
}

void DownloadJob::release(RangeFetch& fetch)
{
    // It may be inside one of its own callbacks: deleted from the loop.
    m_fetches.erase(&fetch);
    fetch.stop();
    fetch.deleteLater();
}

void DownloadJob::startOver()
{
    abort();
    if (m_firstRunning) {
        // Cleared before stopFirst(), so that a firstEnded() call made in response returns at once
        // and does not touch the new start.
        m_firstRunning = false;
        m_events.stopFirst();
    }
    m_running = true;
    m_startedOver = true;
    m_wholeReported = false;
    m_pieces.clear();
    m_held = 0;
    if (const HResult cut = m_file.cut(0); Failed(cut)) {
        fail(cut);
        return;
    }
    m_limit = 1;
    // End 0 stands for a size not known yet; complete() demands an end above 0, so this piece
    // cannot pass as finished before an answer came.
    m_pieces.push_back({0, 0, 0});
    open(m_pieces.back(), true);
    checkEnd();
}

void DownloadJob::checkEnd()
{
    if (!m_running || connections() > 0)
        return;
    const bool complete = std::all_of(m_pieces.begin(), m_pieces.end(), [](const Piece& piece) { return piece.complete(); });
    // Lowered before the event, so a later checkEnd() reports no second end. Refused ranges may
    // leave m_lastFailure unset, hence the general failure as fallback.
    m_running = false;
    m_events.ended(complete ? S_OK : (Failed(m_lastFailure) ? m_lastFailure : INET_E_DOWNLOAD_FAILURE));
}

void DownloadJob::fail(HResult result)
{
    abort();
    if (m_firstRunning) {
        m_firstRunning = false;
        m_events.stopFirst();
    }
    m_events.ended(result);
}
