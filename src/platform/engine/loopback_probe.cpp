/*
 * Answers each connection to a local listener with an empty page and lets a hidden engine page
 * load it. The constructor opens the listener, and load() then runs a nested event loop in which
 * both the listener and the page do their work.
 */
#include "platform/engine/loopback_probe.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEnginePage>

LoopbackProbe::LoopbackProbe(QWebEngineProfile* profile) : m_profile(profile)
{
    // The system picks a free port. If listening fails, m_address stays empty and load() returns
    // false at once.
    if (m_listener.listen(QHostAddress::LocalHost))
        m_address = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_listener.serverPort()));
    QObject::connect(&m_listener, &QTcpServer::newConnection, &m_listener, [this] {
        // Single shot, so a request that arrives in several pieces is answered and counted once.
        while (QTcpSocket* socket = m_listener.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); },
                             Qt::SingleShotConnection);
    });
}

void LoopbackProbe::answer(QTcpSocket* socket)
{
    ++m_requests;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\n"
                  "Content-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

bool LoopbackProbe::load(int timeoutMs)
{
    if (m_address.isEmpty())
        return false;
    QWebEnginePage page(m_profile);
    QEventLoop loop;
    bool ended = false;
    // The success flag of loadFinished is ignored: a load that failed also counts as ended.
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // The loop is the timer's context, so a timer still pending when load() returns dies with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    page.load(m_address);
    loop.exec();
    return ended;
}
