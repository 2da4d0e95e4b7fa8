#include "platform/net/network_thread.h"

#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <unistd.h>

NetworkThread::NetworkThread(std::function<void(int socket, int events)> act)
    : m_act(std::move(act))
    , m_context(new QObject)
    , m_timer(new QTimer(m_context))
{
    m_thread.setObjectName(QStringLiteral("network"));
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { onReady(CURL_SOCKET_TIMEOUT, 0); });
    m_context->moveToThread(&m_thread);
    // The notifiers and the timer go with the thread, on the thread.
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

NetworkThread::~NetworkThread()
{
    m_thread.quit();
    m_thread.wait();
    for (int socket : m_closing)
        ::close(socket);
}

std::mutex& NetworkThread::lock()
{
    return m_lock;
}

void NetworkThread::watch(int socket, int what)
{
    auto it = std::find_if(m_sockets.begin(), m_sockets.end(),
                           [socket](const Socket& watched) { return watched.socket == socket; });
    if (what == CURL_POLL_REMOVE) {
        if (it == m_sockets.end())
            return;
        // curl may hand out the same socket number again at once: the old
        // notifiers go, new ones are made for the new socket.
        for (QSocketNotifier* notifier : {it->read, it->write}) {
            if (notifier)
                m_retired.push_back(notifier);
        }
        m_sockets.erase(it);
    } else if (it == m_sockets.end()) {
        m_sockets.push_back(Socket{socket, what});
    } else if (it->what != what) {
        it->what = what;
        it->changed = true;
    }
    requestApply();
}

void NetworkThread::setTimeout(long milliseconds)
{
    m_timeout = milliseconds;
    m_timeoutChanged = true;
    requestApply();
}

void NetworkThread::kick()
{
    if (m_timeout < 0)
        setTimeout(0);
}

void NetworkThread::closeSocket(int socket)
{
    // On the thread no notifier is polled until apply() has run.
    if (QThread::currentThread() == &m_thread) {
        ::close(socket);
        return;
    }
    m_closing.push_back(socket);
    requestApply();
}

void NetworkThread::onReady(int socket, int events)
{
    std::lock_guard lock(m_lock);
    // A time-out that fired is spent; curl sets the next one if it wants one.
    if (socket == CURL_SOCKET_TIMEOUT)
        m_timeout = -1;
    m_act(socket, events);
    apply();
}

void NetworkThread::apply()
{
    for (QSocketNotifier* notifier : m_retired) {
        notifier->setEnabled(false);
        // It may be the one whose signal runs now.
        notifier->deleteLater();
    }
    m_retired.clear();
    for (int socket : m_closing)
        ::close(socket);
    m_closing.clear();
    for (Socket& socket : m_sockets) {
        if (socket.changed)
            applySocket(socket);
    }
    if (m_timeoutChanged) {
        m_timeoutChanged = false;
        if (m_timeout < 0)
            m_timer->stop();
        else
            m_timer->start(int(std::min<long>(m_timeout, INT_MAX)));
    }
}

void NetworkThread::applySocket(Socket& socket)
{
    const bool wantRead = socket.what & CURL_POLL_IN;
    const bool wantWrite = socket.what & CURL_POLL_OUT;
    const int number = socket.socket;
    if (wantRead && !socket.read) {
        socket.read = new QSocketNotifier(number, QSocketNotifier::Read, m_context);
        QObject::connect(socket.read, &QSocketNotifier::activated, socket.read,
                         [this, number] { onReady(number, CURL_CSELECT_IN); });
    }
    if (wantWrite && !socket.write) {
        socket.write = new QSocketNotifier(number, QSocketNotifier::Write, m_context);
        QObject::connect(socket.write, &QSocketNotifier::activated, socket.write,
                         [this, number] { onReady(number, CURL_CSELECT_OUT); });
    }
    // Exactly the directions curl asks for: a leftover write notifier spins the loop.
    if (socket.read)
        socket.read->setEnabled(wantRead);
    if (socket.write)
        socket.write->setEnabled(wantWrite);
    socket.changed = false;
}

void NetworkThread::requestApply()
{
    // On the thread, onReady() applies once curl's action returns.
    if (QThread::currentThread() == &m_thread || m_applyPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            m_applyPosted = false;
            const std::lock_guard lock(m_lock);
            apply();
        },
        Qt::QueuedConnection);
}
