#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/url_service.h"

class CurlLibrary;
class CurlTransfer;
class NetworkThread;
typedef void CURLM;

// The URL service on libcurl's multi interface. The bindings are made and
// their callbacks called on the thread that creates the service (the UI
// thread); the sockets are read on a NetworkThread of the service's own,
// started by the first bind together with libcurl (CurlLibrary). A bind
// that cannot open it fails with INET_E_CANNOT_INSTANTIATE_OBJECT. When the
// multi handle itself fails (an action answers other than CURLM_OK), every
// transfer on it ends with an error rather than wait for events that will
// not come.
//
// Each transfer holds at most its share of received bytes that its
// callback has not taken; the network thread stops reading a transfer that
// is full, so a slow callback slows its socket instead of growing memory.
// All callbacks together are given one budget of bytes per loop turn, so
// that the UI thread's turn stays short however many transfers run: once
// it is spent, the transfers wait, in the order they came, for the next.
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
    // For CurlTransfer: held for every call into curl and for what curl's
    // callbacks share with the transfer.
    std::mutex& lock();
    // For CurlTransfer, with lock() held: lets curl act on what happened
    // outside a socket event (a handle added, removed or unpaused).
    void kick();
    // For CurlTransfer: curl's CURLOPT_CLOSESOCKETFUNCTION, with the service as its data.
    static int closeSocketCallback(void* service, int socket);
    // For CurlTransfer, on any thread: what one transfer may hold unread, a
    // budget split among the transfers but never less than one socket read.
    qsizetype heldShare() const;
    // For CurlTransfer: counts bytes given to a callback against the turn's budget.
    void spend(qsizetype bytes);
    bool budgetSpent() const;
    // For CurlTransfer: its takeTurn() is called when the next turn starts.
    void waitForTurn(CurlTransfer* transfer);

private:
    // Opens libcurl, the multi handle and the network thread unless that is
    // done; false when it fails.
    bool start();
    static int socketCallback(void* easy, int socket, int what, void* service, void* socketData);
    static int timerCallback(CURLM* multi, long timeoutMs, void* service);
    // On the network thread, with lock() held.
    void act(int socket, int events);
    void readCompletions();
    // On this object's thread.
    void failAll(int multiCode);
    void nextTurn();

    std::unique_ptr<CurlLibrary> m_curl;
    CURLM* m_multi = nullptr;
    std::unique_ptr<NetworkThread> m_network;
    UrlProxy m_proxy;
    bool m_offline = false;
    std::vector<std::unique_ptr<CurlTransfer>> m_transfers;
    std::atomic<size_t> m_transferCount{0};
    qsizetype m_budget;
    QTimer m_turn;
    std::vector<CurlTransfer*> m_waiting; // for the next turn, first come first
};
