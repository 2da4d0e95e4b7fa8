/*
 * Serves scripted HTTP replies on a loopback port, among them replies that stall, break off, reset
 * or never end. One thread accepts, and each connection gets its own thread that reads a request,
 * records it, runs the handler of its path and sends the Reply. The static functions build such
 * replies from content, ranges and validators, and send() adds the framing and acts out the
 * faults. m_mutex guards what the threads share: requests, handlers and open sockets. Shutting
 * down ends the acceptor first, then the connections.
 */
#include "support/fault_server.h"

#include <algorithm>
#include <limits>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

std::optional<QByteArray> FaultServer::Request::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

bool FaultServer::Request::asksAnyOf(const std::vector<std::pair<quint64, quint64>>& ranges) const
{
    const QByteArray range = header("Range").value_or(QByteArray());
    if (!range.startsWith("bytes="))
        return false;
    const qsizetype dash = range.indexOf('-');
    const quint64 first = range.mid(6, dash - 6).toULongLong();
    const QByteArray last = range.mid(dash + 1);
    // The header's last byte is inclusive, the ranges compared are half-open: "bytes=100-199"
    // becomes 100 to 200, which meets {150, 300} but not {200, 300}. An open end reaches to the
    // maximum.
    const quint64 end = last.isEmpty() ? std::numeric_limits<quint64>::max() : last.toULongLong() + 1;
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const auto& held) { return first < held.second && held.first < end; });
}

FaultServer::FaultServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays 0, so the system picks a free one; getsockname() reads it back below.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listen, 64);
    socklen_t length = sizeof address;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    ::pipe2(m_wake, O_CLOEXEC);
    // Started last: the loop uses the listening socket and the wake pipe at once.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

FaultServer::~FaultServer()
{
    // Both flags are set before the wake byte is written, because the acceptor looks at m_stopping
    // as soon as poll() returns.
    m_stopping = true;
    m_releaseStalls = true;
    (void)!::write(m_wake[1], "x", 1);
    // Once the acceptor has ended, no socket or thread can be added to the lists walked below.
    m_acceptor.join();
    {
        // The shutdown wakes threads blocked in recv() or send(). The lock must be gone before the
        // joins, since serve() takes it to remove its socket.
        std::lock_guard lock(m_mutex);
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& connection : m_connections)
        connection.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void FaultServer::on(const QByteArray& path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[path] = std::move(handler);
}

int FaultServer::port() const
{
    return m_port;
}

QByteArray FaultServer::url(const QByteArray& path) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port) + path;
}

QList<FaultServer::Request> FaultServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void FaultServer::stopStalls()
{
    // Nothing resets the flag, so later stalls end at once too. A reply waiting on holdUntil does
    // not look at it.
    m_releaseStalls = true;
}

FaultServer::Reply FaultServer::file(const QByteArray& content, const Request& request, const QByteArray& etag)
{
    Reply reply = ranged(content, request);
    // A reply's head has no closing blank line yet, so headers can still be appended; send() adds
    // that line.
    if (!etag.isEmpty())
        reply.head += "ETag: " + etag + "\r\n";
    return reply;
}

FaultServer::Reply FaultServer::ranged(const QByteArray& content, const Request& request)
{
    Reply reply;
    const auto range = request.header("Range");
    // A dash at 6 means no first byte was given, as in "bytes=-5"; that form and lists of ranges
    // get the whole content with 200.
    const qsizetype dash = range ? range->indexOf('-') : -1;
    if (range && range->startsWith("bytes=") && dash > 6 && !range->contains(',')) {
        bool ok = false;
        const qint64 first = range->mid(6, dash - 6).toLongLong(&ok);
        // "bytes=a-" to the end, or "bytes=a-b" with b cut at the end.
        bool lastOk = true;
        // With 10 bytes of content, "bytes=4-" and "bytes=4-99" both end at 9, giving "bytes
        // 4-9/10" and a body of 9 - 4 + 1 = 6 bytes.
        const qint64 last = dash + 1 == range->size() ? content.size() - 1
                                                       : std::min<qint64>(range->mid(dash + 1).toLongLong(&lastOk),
                                                                          content.size() - 1);
        ok = ok && lastOk && last >= first;
        if (ok && first < content.size()) {
            reply.head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(first) + '-'
                + QByteArray::number(last) + '/' + QByteArray::number(content.size()) + "\r\n";
            reply.body = content.mid(first, last - first + 1);
            return reply;
        }
        if (ok) {
            reply.head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */"
                + QByteArray::number(content.size()) + "\r\n";
            return reply;
        }
    }
    reply.head = "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\n";
    reply.body = content;
    return reply;
}

// The same version gives the same text and another version another one: version 2 is "v2" as a
// strong tag and W/"v2" as a weak one.
QByteArray FaultServer::validatorOf(int version, Validator validator)
{
    switch (validator) {
    case Validator::StrongETag:
        return "\"v" + QByteArray::number(version) + '"';
    case Validator::WeakETag:
    case Validator::WeakETagAndDate:
        return "W/\"v" + QByteArray::number(version) + '"';
    case Validator::LastModified:
    case Validator::DateAsNewAsTheAnswer:
        return "Mon, " + QByteArray::number(10 + version) + " Jun 2024 08:00:00 GMT";
    }
    return {};
}

FaultServer::Reply FaultServer::versioned(const QByteArray& content, int version, Validator validator,
                                          const Request& request)
{
    const QByteArray current = validatorOf(version, validator);
    const QByteArray date = validatorOf(version, Validator::LastModified);
    const auto ifRange = request.header("If-Range");
    // A weak tag never matches: ranges are only honoured for the very bytes
    // (and for a date, as a lax server does).
    const bool weak = validator == Validator::WeakETag || validator == Validator::WeakETagAndDate;
    // Without If-Range the range is honoured as asked. After a change from version 1 to 2, an
    // If-Range of "v1" matches nothing, so Range is taken out of the copy and file() answers with
    // the whole new content.
    const bool sameBytes = !ifRange || (!weak && (*ifRange == current || *ifRange == date));
    Request asked = request;
    if (!sameBytes)
        asked.headers.removeIf([](const auto& header) {
            return header.first.compare("Range", Qt::CaseInsensitive) == 0;
        });
    Reply reply = file(content, asked);
    switch (validator) {
    case Validator::StrongETag:
    case Validator::WeakETag:
        reply.head += "ETag: " + current + "\r\n";
        break;
    case Validator::LastModified:
        // Answered a day after the change: the date is a strong validator.
        reply.head += "Last-Modified: " + current + "\r\nDate: Tue, 25 Jun 2024 08:00:00 GMT\r\n";
        break;
    case Validator::WeakETagAndDate:
        reply.head += "ETag: " + current + "\r\nLast-Modified: " + date + "\r\nDate: Tue, 25 Jun 2024 08:00:00 GMT\r\n";
        break;
    // With both dates equal, a second change within the same second would not show, so by HTTP's
    // rules the date is only a weak validator.
    case Validator::DateAsNewAsTheAnswer:
        reply.head += "Last-Modified: " + current + "\r\nDate: " + current + "\r\n";
        break;
    }
    return reply;
}

FaultServer::Reply FaultServer::status(int code, const QByteArray& reason, const QByteArray& body,
                                       const QByteArray& extraHeaders)
{
    Reply reply;
    reply.head = "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\n" + extraHeaders;
    reply.body = body;
    return reply;
}

// Waits without a timeout on the listening socket and the wake pipe. After an interrupted poll()
// no events are set, so the loop goes round again.
void FaultServer::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (m_stopping)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The socket is listed and its thread stored under one lock, so serve() cannot remove the
        // socket before both are done.
        std::lock_guard lock(m_mutex);
        m_fds.push_back(fd);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

// Answers requests on one connection until the client leaves, the server stops or a reply needs
// the connection closed. `pending` carries bytes read beyond one request over to the next.
void FaultServer::serve(int fd)
{
    QByteArray pending;
    Request request;
    bool reset = false;
    while (!m_stopping && readRequest(fd, pending, request)) {
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the reply is sent, so a client that has its answer finds the request
            // in requests().
            m_requests.append(request);
            const auto it = m_handlers.find(request.path);
            if (it != m_handlers.end())
                handler = it->second;
        }
        // The handler is a copy and runs outside the lock, so it may block or call on() and
        // requests() without holding up other connections.
        const Reply reply = handler ? handler(request) : status(404, "Not Found", "no such path");
        send(fd, reply);
        reset = reply.resetAfterHead;
        // The connection is reused only after a complete reply whose end the client can tell from
        // its framing.
        const bool keepsOpen = reply.addLength && !reply.endless && reply.dropAfter < 0 && !reply.resetAfterHead
            && !reply.stallAfterHead && !reply.silent;
        if (!keepsOpen)
            break;
    }
    // A shutdown would end the connection in the normal way; after a reset reply, close() alone
    // must do it.
    if (!reset)
        ::shutdown(fd, SHUT_RDWR);
    std::lock_guard lock(m_mutex);
    // Removed and closed under one lock, so the destructor cannot shut down a number the system
    // has given to another socket.
    std::erase(m_fds, fd);
    ::close(fd);
}

// Reads up to the blank line, then the body by its Content-Length; false when the client closes or
// the read fails before the request is complete.
bool FaultServer::readRequest(int fd, QByteArray& pending, Request& request)
{
    request = Request();
    char buffer[8192];
    qsizetype end;
    while ((end = pending.indexOf("\r\n\r\n")) < 0) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        pending.append(buffer, got);
    }
    const QList<QByteArray> lines = pending.left(end).split('\n');
    pending.remove(0, end + 4);
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                         : request.target.indexOf('?'));
    if (request.path.startsWith("http://"))
        request.path = request.path.mid(request.path.indexOf('/', 7));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
    while (pending.size() < length) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return false;
        pending.append(buffer, got);
    }
    request.body = pending.left(length);
    // What is left belongs to the next request on this connection.
    pending.remove(0, length);
    return true;
}

bool FaultServer::waitOrStop(int fd, int ms)
{
    // True when the client went away or the server stops.
    pollfd watched {fd, POLLIN, 0};
    if (::poll(&watched, 1, ms) > 0) {
        char probe;
        // Peeking leaves the bytes of a next request for readRequest(). With the socket readable,
        // 0 means the client closed and a negative result an error such as a reset.
        if (::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
            return true;
    }
    return m_stopping;
}

// The faults are tried in order, so silent wins over endless, and both over a reset. Returning
// early leaves the reply unfinished, and serve() then closes the connection.
void FaultServer::send(int fd, const Reply& reply)
{
    auto sendAll = [fd](const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // vanished client into an error; otherwise SIGPIPE could end the whole test process.
            const ssize_t done = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (done <= 0)
                return false;
            sent += done;
        }
        return true;
    };
    if (reply.silent) {
        while (!m_releaseStalls && !waitOrStop(fd, 20)) {
        }
        return;
    }
    QByteArray head = reply.head;
    if (reply.endless) {
        if (!sendAll(head))
            return;
        // The blank line that ends the head never comes; only a failed send or the server's stop
        // ends the filler.
        for (int i = 0; !m_stopping; ++i) {
            if (!sendAll("X-Filler-" + QByteArray::number(i) + ": " + QByteArray(100, 'f') + "\r\n"))
                return;
        }
        return;
    }
    if (reply.addLength)
        head += reply.chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                              : "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "\r\n";
    if (reply.resetAfterHead) {
        sendAll(head);
        // Lingering for zero seconds makes close() drop unsent data and send a reset.
        linger hard {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        return;
    }
    if (!sendAll(head))
        return;
    const qint64 limit = reply.dropAfter >= 0 ? std::min<qint64>(reply.dropAfter, reply.body.size())
                                              : reply.body.size();
    const qsizetype piece = reply.chunked ? 1000 : (reply.paceMs > 0 ? reply.paceBytes : 256 * 1024);
    const bool holds = reply.holdUntil && reply.holdAfter >= 0;
    for (qint64 offset = 0; offset < limit;) {
        if (holds && offset == reply.holdAfter) {
            while (!*reply.holdUntil && !waitOrStop(fd, 5)) {
            }
            // The wait also ends when the client left or the server stops; then the rest is not
            // sent.
            if (!*reply.holdUntil)
                return;
        }
        qint64 size = std::min<qint64>(piece, limit - offset);
        // Cuts the piece so that an offset lands exactly on holdAfter: with 1000-byte pieces and a
        // hold at 1500, it sends 1000, then 500, then waits.
        if (holds && offset < reply.holdAfter)
            size = std::min<qint64>(size, reply.holdAfter - offset);
        const QByteArray part = reply.body.mid(offset, size);
        offset += size;
        // A chunk starts with its size in hex, so 1000 bytes are framed as "3e8". Without
        // addLength the pieces go out bare.
        const QByteArray framed = reply.chunked && reply.addLength
            ? QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n"
            : part;
        if (!sendAll(framed))
            return;
        if (reply.paceMs > 0 && waitOrStop(fd, reply.paceMs))
            return;
    }
    // Comes after the body, so a reply with an empty body stalls right after its head.
    if (reply.stallAfterHead) {
        while (!m_releaseStalls && !waitOrStop(fd, 20)) {
        }
        return;
    }
    // A dropped reply skips the closing chunk, which shows the client that a chunked body was cut.
    if (reply.dropAfter >= 0)
        return;
    if (reply.chunked && reply.addLength)
        sendAll("0\r\n\r\n");
}
