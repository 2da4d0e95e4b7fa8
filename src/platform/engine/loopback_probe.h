#pragma once

#include <QTcpServer>
#include <QUrl>

class QWebEngineProfile;

// A listener of our own on 127.0.0.1 and hidden pages of an engine profile
// that load from it, to learn when the engine has taken up a change.
// Loopback requests never go through a proxy and never leave the machine;
// the answers are never cached.
class LoopbackProbe {
public:
    explicit LoopbackProbe(QWebEngineProfile* profile);

    // Loads the listener's page in a new hidden page, running the event loop
    // meanwhile. True when the load ended within `timeoutMs`.
    bool load(int timeoutMs);
    // Requests that have reached the listener so far.
    int requests() const { return m_requests; }

private:
    void answer(QTcpSocket* socket);

    QWebEngineProfile* m_profile;
    QTcpServer m_listener;
    QUrl m_address;
    int m_requests = 0;
};
