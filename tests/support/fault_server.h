#pragma once

#include <QByteArray>
#include <QList>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// An HTTP/1.1 server for download tests on 127.0.0.1 (free port), with raw
// sockets so that it can also answer wrongly: scripted per path, it sends a
// status line and headers exactly as given, a body plain or chunked, drops
// the connection mid-body, stalls, resets. It runs on threads of its own
// (one per connection) and stops in its destructor.
class FaultServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target;   // as sent: path and query, or an absolute address through a proxy
        QByteArray path;     // target without query
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        std::optional<QByteArray> header(QByteArrayView name) const;
        // Whether its Range asks for a byte of the ranges [first, end).
        bool asksAnyOf(const std::vector<std::pair<quint64, quint64>>& ranges) const;
    };

    struct Reply {
        // Status line and header lines, each ended by CR LF, without the empty
        // line; sent exactly as given. Content-Length or Transfer-Encoding is
        // added only when `addLength` is set.
        QByteArray head = "HTTP/1.1 200 OK\r\n";
        QByteArray body;
        bool addLength = true;       // add a Content-Length (or chunked framing) for body
        bool chunked = false;        // send body in chunks of 1000 bytes
        bool endless = false;        // after head, send header lines forever
        qint64 dropAfter = -1;       // close after this many body bytes
        bool resetAfterHead = false; // RST right after the head
        bool stallAfterHead = false; // send the head (and dropAfter bytes), then wait
        bool silent = false;         // send nothing at all, wait
        int paceMs = 0;              // pause between pieces of paceBytes
        qsizetype paceBytes = 16 * 1024;
        // After holdAfter body bytes, wait until *holdUntil is true (or the
        // client leaves), then send the rest: a download that runs until
        // the test lets it end.
        qint64 holdAfter = -1;
        const std::atomic<bool>* holdUntil = nullptr;
    };
    using Handler = std::function<Reply(const Request&)>;

    FaultServer();
    ~FaultServer();

    // Handlers run on the server's threads. Unknown paths get 404.
    void on(const QByteArray& path, Handler handler);
    int port() const;
    QByteArray url(const QByteArray& path) const;  // "http://127.0.0.1:<port><path>"
    QList<Request> requests() const;               // every request received, in order
    void stopStalls();                             // lets stalled replies end

    // What a versioned resource names its version by.
    // WeakETagAndDate sends a Last-Modified date beside the weak tag;
    // DateAsNewAsTheAnswer a Last-Modified equal to the answer's Date.
    enum class Validator { StrongETag, WeakETag, LastModified, WeakETagAndDate, DateAsNewAsTheAnswer };

    // A resource with byte ranges: 206 with Content-Range for "Range: bytes=N-"
    // and "bytes=N-M",
    // 200 with Accept-Ranges otherwise; every answer names `etag` when one is
    // given, as the ETag of a server that ignores If-Range.
    static Reply file(const QByteArray& content, const Request& request, const QByteArray& etag = {});
    // Version `version` (1, 2, ...) of a resource that changes, as a server
    // with validators serves it: its ETag "v<version>" (strong or weak) or a
    // Last-Modified date of its own on every answer, and a range only when
    // an If-Range, if sent, names this version (a weak tag never does);
    // otherwise as file().
    static Reply versioned(const QByteArray& content, int version, Validator validator, const Request& request);
    // The validator line's value that versioned() sends for the version.
    static QByteArray validatorOf(int version, Validator validator);
    static Reply status(int code, const QByteArray& reason, const QByteArray& body = {},
                        const QByteArray& extraHeaders = {});

private:
    static Reply ranged(const QByteArray& content, const Request& request);
    void acceptLoop();
    void serve(int fd);
    bool readRequest(int fd, QByteArray& pending, Request& request);
    void send(int fd, const Reply& reply);
    bool waitOrStop(int fd, int ms);

    int m_listen = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_releaseStalls{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<int> m_fds;
    std::map<QByteArray, Handler> m_handlers;
    QList<Request> m_requests;
};
