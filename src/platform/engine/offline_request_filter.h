#pragma once

#include <QPointer>
#include <QWebEngineUrlRequestInterceptor>

// The profile's request interceptor: while offline it blocks every request
// that would go to the network (http, https, ws, wss, ftp); otherwise, and
// for every request it lets through, it hands the request on to `next`
// (which may be null). Tells of every request it sees.
class OfflineRequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit OfflineRequestFilter(QWebEngineUrlRequestInterceptor* next, QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    void setOffline(bool offline);
    bool isOffline() const;
    // Requests blocked since the filter was made.
    int blockedCount() const;

signals:
    void requestSeen();

private:
    QPointer<QWebEngineUrlRequestInterceptor> m_next;
    bool m_offline = false;
    int m_blocked = 0;
};
