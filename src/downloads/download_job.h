#pragma once

#include <QString>

#include <functional>
#include <list>
#include <set>

#include "downloads/range_fetch.h"

class TargetFile;
class UrlService;

// The ranges of one download's file that several connections fetch at once,
// beside the binding whose own request is the first connection. Each byte
// range of the file is done, in flight on one connection, or to do; the
// ranges the file holds when the job starts (FileWriter's written ranges of
// a file a run left) are done already. The
// first connection's range is cut when the job splits it; each extra one is
// a RangeFetch. A connection that has finished takes a range still to do,
// else half of the largest one in flight (ranges under 2 MiB are not
// split). All on the UI thread; the file must outlive the job.
//
// An extra answer of another entity stops every connection and starts the
// file over from byte 0 on one connection (no byte of two versions is ever
// kept together); one that refuses the split ends that connection, and the
// job goes on with fewer. A broken connection gives its range back; the job
// ends with that failure only when no connection is left.
class DownloadJob {
public:
    struct Events {
        // `bytes` reached the file at `offset`; false: the download is cancelled.
        std::function<bool(quint64 offset, QByteArrayView bytes)> data;
        std::function<void(HResult)> ended;  // every connection stopped: S_OK when every byte is there
        std::function<void()> stopFirst;     // the first connection must stop at once
        // The file started over with this answer's entity.
        std::function<void(const QString& validator, quint64 total)> startedOver;
    };

    // The first connection writes from `first` on; the resource has `total`
    // bytes and the strong `validator`; at most `connections` run at once.
    DownloadJob(UrlService& service, const RangeFetch::Request& request, TargetFile& file, const QString& validator,
                quint64 total, quint64 first, int connections, Events events);
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // Opens the extra connections.
    void start();
    // Stops every extra connection; no event follows.
    void abort();
    // Whether connections still run or may be opened.
    bool running() const { return m_running; }

    // Where the first connection must stop (the end of its range).
    quint64 firstEnd() const;
    // The first connection has written up to `next`.
    void firstWrote(quint64 next);
    // The first connection stopped: S_OK at the end of its range.
    void firstEnded(HResult result);
    bool firstRunning() const { return m_firstRunning; }

    // The bytes of the job's ranges in the file.
    quint64 done() const;
    // The bytes of them that were in the file before the job began.
    quint64 held() const { return m_held; }
    quint64 total() const { return m_total; }
    // Connections that run now.
    int connections() const;

private:
    struct Piece {
        quint64 first;
        quint64 next;
        quint64 end;
        RangeFetch* fetch = nullptr;
        bool byFirst = false;  // the first connection's range
        bool complete() const { return next >= end && end > 0; }
    };

    // Opens connections while fewer than the limit run and ranges are left.
    void fill();
    // A range for a connection that is free: one to do, else half of the
    // largest in flight; null when none is left.
    Piece* takeWork();
    void open(Piece& piece, bool whole);
    RangeFetch::Events fetchEvents();
    bool fetchData(RangeFetch& fetch, quint64 offset, QByteArrayView bytes);
    void fetchEnded(RangeFetch& fetch, RangeFetch::Outcome outcome, HResult result);
    // One connection fewer: the others take its range. False when none is
    // left and the download failed with `failure` (resumable: retrying is
    // its caller's).
    bool goOnWithFewer(HResult failure);
    Piece* pieceOf(const RangeFetch& fetch);
    void release(RangeFetch& fetch);
    void startOver();
    // Ends the job when nothing runs any more.
    void checkEnd();
    void fail(HResult result);

    UrlService& m_service;
    RangeFetch::Request m_request;
    TargetFile& m_file;
    QString m_validator;
    quint64 m_total;
    quint64 m_first;
    int m_limit;
    Events m_events;
    std::list<Piece> m_pieces;
    std::set<RangeFetch*> m_fetches;
    bool m_running = false;
    bool m_firstRunning = false;
    bool m_wholeReported = false;  // the started-over answer was reported
    bool m_startedOver = false;
    quint64 m_held = 0;
    HResult m_lastFailure = S_OK;
};
