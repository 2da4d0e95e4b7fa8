#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

#include "platform/url_service.h"

class CurlTransfer;
typedef void CURLM;

// The URL service on libcurl's multi interface, driven by the Qt event loop
// of the thread that creates it: one socket notifier per direction that curl
// asks for and one timer. No threads.
class CurlUrlService : public QObject, public UrlService {
    Q_OBJECT
public:
    explicit CurlUrlService(QObject* parent = nullptr);
    // Frees every transfer still running, without calling its callback.
    ~CurlUrlService() override;

    HResult BindToStorage(const Moniker& moniker, const std::shared_ptr<BindContext>& context,
                          UrlTransfer** transfer = nullptr) override;
    void SetProxy(const UrlProxy& proxy) override;

    // For CurlTransfer: frees a released transfer.
    void dispose(CurlTransfer* transfer);
    CURLM* multi() const;
    // For CurlTransfer: lets curl act on what happened outside a socket event
    // (a handle added, removed or unpaused).
    void kick();

private:
    struct Socket;
    static int socketCallback(void* easy, int socket, int what, void* service, void* socketData);
    static int timerCallback(CURLM* multi, long timeoutMs, void* service);
    void watch(int socket, int what, Socket* socketData);
    void act(int socket, int events);
    void readCompletions();

    CURLM* m_multi = nullptr;
    QTimer m_timer;
    UrlProxy m_proxy;
    std::vector<std::unique_ptr<CurlTransfer>> m_transfers;
};
