#pragma once

#include <functional>
#include <vector>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include "platform/engine/browser_view_factory.h"
#include "support/fake_browser_view.h"

// Makes FakeBrowserViews and keeps them in the order made (null once a view
// has been destroyed); records the calls on the engine's shared state.
class FakeBrowserViewFactory : public BrowserViewFactory {
public:
    BrowserView* createView(QWidget* parent) override;
    void setOffline(bool offline) override;
    bool isOffline() const override;
    void setPopUpsBlocked(bool blocked) override;
    bool popUpsBlocked() const override;
    void clearHttpCache() override;
    void clearCookies() override;
    void clearVisitedLinks() override;
    void applyProxy(const ProxySettings& proxy) override;
    ProxySettings appliedProxy() const override;
    // What setCookieHeader set for the address's host, else empty.
    QString cookieHeader(const QUrl& address) override;
    // At once, unless requests are held.
    void afterFirstRequest(std::function<void()> call) override;

    void setCookieHeader(const QString& host, const QString& header);

    QList<QPointer<FakeBrowserView>> views() const;
    // The view made last; null when none was made or it is gone.
    FakeBrowserView* last() const;
    // "setOffline 1", "setPopUpsBlocked 1", "clearHttpCache", "applyProxy host:80", ... in order.
    QStringList calls() const;
    // What the Navigate calls of the views made from now on answer.
    void setNavigateErrorOfNewViews(const QString& error);
    // Keeps the calls of afterFirstRequest until sendFirstRequest().
    void holdRequests();
    void sendFirstRequest();

private:
    QList<QPointer<FakeBrowserView>> m_views;
    bool m_offline = false;
    bool m_popUpsBlocked = false;
    ProxySettings m_proxy;
    QStringList m_calls;
    QString m_newViewsNavigateError;
    bool m_holdRequests = false;
    QHash<QString, QString> m_cookieHeaders;  // by host
    std::vector<std::function<void()>> m_firstRequestCalls;
};
