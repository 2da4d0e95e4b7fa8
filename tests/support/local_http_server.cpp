/*
 * Answers HTTP requests from a table of handlers and keeps a copy of what arrived for the test to
 * look at. The constructor binds the port, starts the listening thread and returns once the server
 * is running. From then on dispatch() runs on the library's threads while the test calls the other
 * methods on its own, so the handler table and the request list are shared under one mutex.
 */
#include "support/local_http_server.h"

#include "support/wait_until.h"

#include <stdexcept>

std::string LocalHttpServer::RecordedRequest::header(const std::string& name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LocalHttpServer::LocalHttpServer(const std::string& host, const std::string& certificatePath, const std::string& keyPath)
    : m_owned(certificatePath.empty()
                  ? std::make_unique<httplib::Server>()
                  : std::make_unique<httplib::SSLServer>(certificatePath.c_str(), keyPath.c_str())),
      m_server(*m_owned), m_host(host), m_secure(!certificatePath.empty())
{
    // An SSL server whose certificate or key did not load is not valid; this stops construction
    // before a port is bound or a thread exists.
    if (!m_server.is_valid())
        throw std::runtime_error("LocalHttpServer: the certificate or its key cannot be read");
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    m_server.Get(".*", handler);
    m_server.Post(".*", handler);
    m_server.Put(".*", handler);
    m_server.Delete(".*", handler);
    m_server.Options(".*", handler);
    m_server.Patch(".*", handler);
    // An idle kept-alive connection holds a worker, and stopping waits for
    // it; the engine keeps idle connections open.
    m_server.set_keep_alive_timeout(1);
    m_port = m_server.bind_to_any_port(host);
    if (m_port <= 0)
        throw std::runtime_error("LocalHttpServer: cannot bind to " + host);
    // The port is bound before the thread starts, so a failed bind throws with no thread left to
    // join.
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() only reaches a server that is already listening.
    while (!m_server.is_running())
        std::this_thread::yield();
}

LocalHttpServer::~LocalHttpServer()
{
    m_server.stop();
    m_thread.join();
}

int LocalHttpServer::port() const
{
    return m_port;
}

QString LocalHttpServer::url(const QString& path) const
{
    const QString host = QString::fromStdString(m_host);
    // A colon marks an IPv6 host, which a URL needs in brackets: ::1 becomes [::1]. The path is
    // filled in last, so an escape in it such as %20 is not taken for a placeholder.
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_secure ? QStringLiteral("https") : QStringLiteral("http"),
             host.contains(u':') ? u'[' + host + u']' : host)
        .arg(m_port)
        .arg(path);
}

void LocalHttpServer::on(const std::string& path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[path] = std::move(handler);
}

void LocalHttpServer::serve(const std::string& path, const std::string& body, const std::string& contentType,
                            const httplib::Headers& headers)
{
    on(path, [body, contentType, headers](const httplib::Request&, httplib::Response& response) {
        for (const auto& [name, value] : headers)
            response.set_header(name.c_str(), value);
        response.set_content(body, contentType.c_str());
    });
}

std::vector<LocalHttpServer::RecordedRequest> LocalHttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<LocalHttpServer::RecordedRequest> LocalHttpServer::requestsFor(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : m_requests) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

std::optional<LocalHttpServer::RecordedRequest> LocalHttpServer::waitForRequest(const std::string& path,
                                                                                int timeoutMs) const
{
    // No lock is held while waiting: each check takes it inside requestsFor(), so dispatch() can
    // record in between.
    if (!waitUntil([&] { return !requestsFor(path).empty(); }, timeoutMs))
        return std::nullopt;
    return requestsFor(path).front();
}

void LocalHttpServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void LocalHttpServer::dispatch(const httplib::Request& request, httplib::Response& response)
{
    // The handler is copied out and called after the lock is released, so it may call on() or
    // requests() itself without a deadlock, and a slow one does not block the lookup for other
    // requests.
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back({request.method, request.path, request.target, request.headers, request.body});
        auto it = m_handlers.find(request.path);
        if (it != m_handlers.end())
            handler = it->second;
    }
    if (handler)
        handler(request, response);
    else
        response.status = 404;
}
