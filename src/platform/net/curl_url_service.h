#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

#include "platform/net/url_service.h"

class CurlLibrary;
class CurlTransfer;
typedef void CURLM;

// The URL service on libcurl's multi interface, driven by the Qt event loop
// of the thread that creates it: one socket notifier per direction that curl
// asks for and one timer. No threads. libcurl is opened by the first bind
// (CurlLibrary); a bind that cannot open it fails with
// INET_E_CANNOT_INSTANTIATE_OBJECT. When the multi handle itself fails (an
// action answers other than CURLM_OK), every transfer on it ends with an
// error rather than wait for events that will not come.
//
// All transfers share one budget of received bytes per loop turn, so that
// the work of a turn stays bounded however many run: once it is spent, no
// socket is read and every transfer that receives waits, in the order it
// came, for the next turn.
class CurlUrlService : public QObject, public UrlService {
    Q_OBJECT
public:
    explicit CurlUrlService(QObject* parent = nullptr);
    // On a library opened already (tests change its functions to see faults).
    explicit CurlUrlService(std::unique_ptr<CurlLibrary> curl, QObject* parent = nullptr);
    // Frees every transfer still running, without calling its callback.
    ~CurlUrlService() override;

    [[nodiscard]] HResult BindToStorage(const Moniker& moniker, const std::shared_ptr<BindContext>& context,
                                        UrlTransfer** transfer = nullptr) override;
    void SetProxy(const UrlProxy& proxy) override;
    void SetOffline(bool offline) override;

    // For CurlTransfer: frees a released transfer.
    void dispose(CurlTransfer* transfer);
    // For CurlTransfer, from the first bind on.
    const CurlLibrary& curl() const;
    CURLM* multi() const;
    // For CurlTransfer: lets curl act on what happened outside a socket event
    // (a handle added, removed or unpaused).
    void kick();
    // For CurlTransfer: counts received bytes against the turn's budget.
    void spend(qsizetype bytes);
    bool budgetSpent() const;
    // For CurlTransfer: its takeTurn() is called when the next turn starts.
    void waitForTurn(CurlTransfer* transfer);
    // For CurlTransfer: what one transfer need hold for a turn, the budget
    // split among the transfers but never less than one socket read.
    qsizetype turnShare() const;

private:
    struct Socket;
    // Opens libcurl and the multi handle unless that is done; false when it fails.
    bool start();
    static int socketCallback(void* easy, int socket, int what, void* service, void* socketData);
    static int timerCallback(CURLM* multi, long timeoutMs, void* service);
    void watch(int socket, int what, Socket* socketData);
    void act(int socket, int events);
    void failAll(int multiCode);
    void readCompletions();
    void enableReading(Socket* socketData);
    void nextTurn();

    std::unique_ptr<CurlLibrary> m_curl;
    CURLM* m_multi = nullptr;
    QTimer m_timer;
    UrlProxy m_proxy;
    bool m_offline = false;
    std::vector<std::unique_ptr<CurlTransfer>> m_transfers;
    std::vector<Socket*> m_sockets;
    qsizetype m_budget;
    QTimer m_turn;
    std::vector<CurlTransfer*> m_waiting; // for the next turn, first come first
};
