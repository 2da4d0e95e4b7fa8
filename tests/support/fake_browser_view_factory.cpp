#include "support/fake_browser_view_factory.h"

#include <utility>

BrowserView* FakeBrowserViewFactory::createView(QWidget* parent)
{
    auto* view = new FakeBrowserView(parent);
    view->setNavigateError(newViewsNavigateError_);
    views_.append(view);
    return view;
}

void FakeBrowserViewFactory::setOffline(bool offline)
{
    offline_ = offline;
    calls_ << QStringLiteral("setOffline %1").arg(offline);
}

bool FakeBrowserViewFactory::isOffline() const
{
    return offline_;
}

void FakeBrowserViewFactory::setPopUpsBlocked(bool blocked)
{
    popUpsBlocked_ = blocked;
    calls_ << QStringLiteral("setPopUpsBlocked %1").arg(blocked);
}

bool FakeBrowserViewFactory::popUpsBlocked() const
{
    return popUpsBlocked_;
}

void FakeBrowserViewFactory::clearHttpCache()
{
    calls_ << QStringLiteral("clearHttpCache");
}

void FakeBrowserViewFactory::clearCookies()
{
    calls_ << QStringLiteral("clearCookies");
}

void FakeBrowserViewFactory::clearVisitedLinks()
{
    calls_ << QStringLiteral("clearVisitedLinks");
}

void FakeBrowserViewFactory::afterFirstRequest(std::function<void()> call)
{
    if (holdRequests_)
        firstRequestCalls_.push_back(std::move(call));
    else
        call();
}

void FakeBrowserViewFactory::holdRequests()
{
    holdRequests_ = true;
}

void FakeBrowserViewFactory::sendFirstRequest()
{
    holdRequests_ = false;
    for (const std::function<void()>& call : std::exchange(firstRequestCalls_, {}))
        call();
}

void FakeBrowserViewFactory::applyProxy(const ProxySettings& proxy)
{
    proxy_ = proxy;
    calls_ << QStringLiteral("applyProxy %1:%2").arg(proxy.Address).arg(proxy.Port);
}

ProxySettings FakeBrowserViewFactory::appliedProxy() const
{
    return proxy_;
}

QList<QPointer<FakeBrowserView>> FakeBrowserViewFactory::views() const
{
    return views_;
}

FakeBrowserView* FakeBrowserViewFactory::last() const
{
    return views_.isEmpty() ? nullptr : views_.last().data();
}

QStringList FakeBrowserViewFactory::calls() const
{
    return calls_;
}

void FakeBrowserViewFactory::setNavigateErrorOfNewViews(const QString& error)
{
    newViewsNavigateError_ = error;
}
