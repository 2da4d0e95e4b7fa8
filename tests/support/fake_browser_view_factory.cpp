/*
 * Hands out scripted views and logs the engine-wide operations, keeping the last offline, pop-up
 * and proxy settings for the test to read back. Every view it creates is remembered in order.
 * Calls meant to follow the first request run at once, unless holdRequests came before them; then
 * they wait for sendFirstRequest.
 */
#include "support/fake_browser_view_factory.h"

#include <QUrl>

#include <utility>

BrowserView* FakeBrowserViewFactory::createView(QWidget* parent)
{
    auto* view = new FakeBrowserView(parent);
    // The error is copied at creation, so changing it later affects only views created afterwards.
    view->setNavigateError(m_newViewsNavigateError);
    m_views.append(view);
    return view;
}

void FakeBrowserViewFactory::setOffline(bool offline)
{
    m_offline = offline;
    m_calls << QStringLiteral("setOffline %1").arg(offline);
}

bool FakeBrowserViewFactory::isOffline() const
{
    return m_offline;
}

void FakeBrowserViewFactory::setPopUpsBlocked(bool blocked)
{
    m_popUpsBlocked = blocked;
    m_calls << QStringLiteral("setPopUpsBlocked %1").arg(blocked);
}

bool FakeBrowserViewFactory::popUpsBlocked() const
{
    return m_popUpsBlocked;
}

void FakeBrowserViewFactory::clearHttpCache()
{
    m_calls << QStringLiteral("clearHttpCache");
}

void FakeBrowserViewFactory::clearCookies()
{
    m_calls << QStringLiteral("clearCookies");
}

void FakeBrowserViewFactory::clearVisitedLinks()
{
    m_calls << QStringLiteral("clearVisitedLinks");
}

void FakeBrowserViewFactory::afterFirstRequest(std::function<void()> call)
{
    if (m_holdRequests)
        m_firstRequestCalls.push_back(std::move(call));
    else
        call();
}

void FakeBrowserViewFactory::holdRequests()
{
    m_holdRequests = true;
}

void FakeBrowserViewFactory::sendFirstRequest()
{
    m_holdRequests = false;
    // The hold is lifted and the list emptied before any call runs, so a call that registers
    // another one runs it at once instead of changing the list being walked.
    for (const std::function<void()>& call : std::exchange(m_firstRequestCalls, {}))
        call();
}

void FakeBrowserViewFactory::applyProxy(const ProxySettings& proxy)
{
    m_proxy = proxy;
    m_calls << QStringLiteral("applyProxy %1:%2").arg(proxy.Address).arg(proxy.Port);
}

ProxySettings FakeBrowserViewFactory::appliedProxy() const
{
    return m_proxy;
}

QString FakeBrowserViewFactory::cookieHeader(const QUrl& address)
{
    // Only the host counts, not scheme, port or path; an unknown host gives an empty header.
    return m_cookieHeaders.value(address.host());
}

void FakeBrowserViewFactory::setCookieHeader(const QString& host, const QString& header)
{
    m_cookieHeaders.insert(host, header);
}

QList<QPointer<FakeBrowserView>> FakeBrowserViewFactory::views() const
{
    return m_views;
}

FakeBrowserView* FakeBrowserViewFactory::last() const
{
    // This is also null when the newest view has been deleted, even if older ones are alive.
    return m_views.isEmpty() ? nullptr : m_views.last().data();
}

QStringList FakeBrowserViewFactory::calls() const
{
    return m_calls;
}

void FakeBrowserViewFactory::setNavigateErrorOfNewViews(const QString& error)
{
    m_newViewsNavigateError = error;
}
