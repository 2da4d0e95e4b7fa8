#pragma once

#include <httplib.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// An HTTP server for tests on 127.0.0.1 (or another loopback address) at a
// free port, over TLS when given a certificate and its key (PEM files), serving from a thread
// of its own from construction until destruction. Handlers are chosen by the
// exact path (without the query); other paths answer 404. Every request is
// recorded before its handler runs. All members may be called from any
// thread.
class LocalHttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    struct RecordedRequest {
        std::string method;
        std::string path;   // decoded, without the query
        std::string target; // as sent: encoded, with the query
        httplib::Headers headers;
        std::string body;
        // The first value of the header, or empty.
        std::string header(const std::string& name) const;
    };

    explicit LocalHttpServer(const std::string& host = "127.0.0.1", const std::string& certificatePath = {},
                             const std::string& keyPath = {});
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" (https, [::1] as the server is) followed by `path`.
    QString url(const QString& path) const;

    // Serves `path` (any method) with the handler, replacing an earlier one.
    void on(const std::string& path, Handler handler);
    // Serves `path` with a fixed body and extra response headers.
    void serve(const std::string& path, const std::string& body, const std::string& contentType = "text/html; charset=utf-8",
               const httplib::Headers& headers = {});

    std::vector<RecordedRequest> requests() const;
    // Requests for `path` received so far, in order.
    std::vector<RecordedRequest> requestsFor(const std::string& path) const;
    // Waits, running the Qt event loop, until a request for `path` has
    // arrived, and returns the first one; nothing after `timeoutMs`.
    std::optional<RecordedRequest> waitForRequest(const std::string& path, int timeoutMs = 10000) const;
    void clearRequests();

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::Server> m_owned;
    httplib::Server& m_server;
    std::string m_host;
    bool m_secure;
    int m_port = -1;
    mutable std::mutex m_mutex;
    std::map<std::string, Handler> m_handlers;
    std::vector<RecordedRequest> m_requests;
    std::thread m_thread;
};
