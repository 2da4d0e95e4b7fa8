#include "support/local_http_server.h"

#include "support/wait_until.h"

#include <stdexcept>

std::string LocalHttpServer::RecordedRequest::header(const std::string& name) const
{
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LocalHttpServer::LocalHttpServer()
{
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    server_.Put(".*", handler);
    server_.Delete(".*", handler);
    server_.Options(".*", handler);
    server_.Patch(".*", handler);
    // An idle kept-alive connection holds a worker, and stopping waits for
    // it; the engine keeps idle connections open.
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("LocalHttpServer: cannot bind to 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a server that is already listening.
    while (!server_.is_running())
        std::this_thread::yield();
}

LocalHttpServer::~LocalHttpServer()
{
    server_.stop();
    thread_.join();
}

int LocalHttpServer::port() const
{
    return port_;
}

QString LocalHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void LocalHttpServer::on(const std::string& path, Handler handler)
{
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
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
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<LocalHttpServer::RecordedRequest> LocalHttpServer::requestsFor(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& request : requests_) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

std::optional<LocalHttpServer::RecordedRequest> LocalHttpServer::waitForRequest(const std::string& path,
                                                                                int timeoutMs) const
{
    if (!waitUntil([&] { return !requestsFor(path).empty(); }, timeoutMs))
        return std::nullopt;
    return requestsFor(path).front();
}

void LocalHttpServer::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void LocalHttpServer::dispatch(const httplib::Request& request, httplib::Response& response)
{
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.method, request.path, request.target, request.headers, request.body});
        auto it = handlers_.find(request.path);
        if (it != handlers_.end())
            handler = it->second;
    }
    if (handler)
        handler(request, response);
    else
        response.status = 404;
}
