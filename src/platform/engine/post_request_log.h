#pragma once

#include <QList>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// Watches the profile's frame requests and remembers the addresses that were
// last requested with POST, so that a download answering one of them is known
// to be unrepeatable. Keeps only the most recent few addresses. Changes no
// request.
class PostRequestLog : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Whether the last frame request for `address` was a POST.
    bool wasPosted(const QUrl& address) const;

private:
    static constexpr int Capacity = 32;
    QList<QUrl> m_posted; // most recent last
};
