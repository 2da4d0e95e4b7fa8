#pragma once

#include <functional>

#include <QString>

#include "platform/engine/proxy_settings.h"

class BrowserView;
class QUrl;
class QWidget;

// Makes browser views; all views of one factory share one engine profile,
// and so its network state, cache, cookies and proxy.
class BrowserViewFactory {
public:
    virtual ~BrowserViewFactory() = default;
    // The view is owned by `parent` (Qt ownership).
    virtual BrowserView* createView(QWidget* parent) = 0;

    // While offline no view sends a network request (http, https, ws, wss,
    // ftp); pages from the cache or local files still load.
    virtual void setOffline(bool offline) = 0;
    virtual bool isOffline() const = 0;

    // While blocked, no page of any view, open already or made later, opens
    // a window by script without the user's action: the engine refuses it,
    // window.open returns null to the page, and the view raises NewWindow2
    // (not user-initiated) so its window knows; a view handed back is unused.
    virtual void setPopUpsBlocked(bool blocked) = 0;
    virtual bool popUpsBlocked() const = 0;

    // Each deletes the engine's stored data of that kind for all views.
    virtual void clearHttpCache() = 0;
    virtual void clearCookies() = 0;
    virtual void clearVisitedLinks() = 0;

    // Makes the proxy the one for all engine requests (an empty Address: a
    // direct connection), from the next request of any view on, for the rest
    // of the run (or until applied again).
    virtual void applyProxy(const ProxySettings& proxy) = 0;
    virtual ProxySettings appliedProxy() const = 0;

    // The Cookie header value ("a=1; b=2") that the engine's store holds for
    // a request to `address` now, as a file download hands it over; empty
    // when no cookie matches.
    virtual QString cookieHeader(const QUrl& address) = 0;

    // Calls `call` once on the UI thread, soon after a view handed its first
    // request to the network (at once when one already has).
    virtual void afterFirstRequest(std::function<void()> call) = 0;
};
