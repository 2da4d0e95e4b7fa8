#pragma once

#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class QObject;
class QSocketNotifier;
class QTimer;

// The thread on which the URL service's sockets are read, so that the
// kernel's copies out of the sockets and curl's work on what arrives leave
// the UI thread. It watches the sockets and keeps the time-out that curl
// asks for, on its own event loop, and calls `act` there with lock() held
// when one of them is due.
//
// Every call into curl, on this thread or another, is made with lock()
// held. curl's socket and time-out wishes can therefore come on any thread:
// watch() and setTimeout() only record them, and the thread applies them
// to its notifiers and its timer.
class NetworkThread {
public:
    // `act(socket, events)`: curl's socket action, with the events
    // (CURL_CSELECT_IN, CURL_CSELECT_OUT), or CURL_SOCKET_TIMEOUT and 0.
    explicit NetworkThread(std::function<void(int socket, int events)> act);
    // Stops the thread and joins it, and closes what was left to close;
    // nothing is called after.
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    std::mutex& lock();
    // With lock() held: the directions curl wants of `socket` (CURL_POLL_*).
    void watch(int socket, int what);
    // With lock() held: curl wants to act in `milliseconds`; none when negative.
    void setTimeout(long milliseconds);
    // With lock() held: curl acts on the time-out soon unless it waits for one.
    void kick();
    // With lock() held: curl closes `socket`. Off the thread the socket is
    // closed there, once its notifiers are gone, so that none of them
    // watches a closed number or one that is given out again.
    void closeSocket(int socket);

private:
    struct Socket {
        int socket;
        int what = 0;
        bool changed = true; // `what` is not applied to the notifiers yet
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    // On the thread: calls `act` and then applies what curl wished meanwhile.
    void onReady(int socket, int events);
    // On the thread, with lock() held: the notifiers and the timer as curl
    // wants them now.
    void apply();
    void applySocket(Socket& socket);
    // Lets the thread apply what was recorded; with lock() held.
    void requestApply();

    std::function<void(int, int)> m_act;
    std::mutex m_lock;
    QThread m_thread;
    QObject* m_context;       // lives on the thread: parent of the notifiers and the timer
    QTimer* m_timer;
    // Recorded under m_lock, applied on the thread.
    std::vector<Socket> m_sockets;
    std::vector<QSocketNotifier*> m_retired; // of sockets curl no longer watches
    std::vector<int> m_closing;              // sockets to close once those have gone
    long m_timeout = -1;
    bool m_timeoutChanged = false;
    std::atomic<bool> m_applyPosted{false};
};
