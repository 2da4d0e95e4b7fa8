#pragma once

#include <memory>

#include "platform/net/moniker.h"
#include "platform/net/result_codes.h"
#include "platform/net/url_proxy.h"

class BindContext;
class UrlTransfer;

// The URL service: downloads the resource of a moniker and reports to the
// status callback registered in the bind context. It must outlive every
// callback that it serves.
class UrlService {
public:
    virtual ~UrlService() = default;

    // Starts the transfer; the callbacks follow from the event loop. Returns
    // MK_S_ASYNCHRONOUS, or a failure (no callback follows): E_INVALIDARG
    // without a registered callback, INET_E_INVALID_URL for an address that
    // is not absolute, INET_E_UNKNOWN_PROTOCOL for a scheme other than http
    // and https, INET_E_NO_SESSION while offline. On success `transfer`
    // (when given) receives the transfer at once, so that it can be aborted
    // before OnStartBinding hands it over.
    [[nodiscard]] virtual HResult BindToStorage(const Moniker& moniker, const std::shared_ptr<BindContext>& context,
                                                UrlTransfer** transfer = nullptr) = 0;

    // Applies to transfers started later.
    virtual void SetProxy(const UrlProxy& proxy) = 0;
    // The connected state of the whole process. While offline every later
    // bind of the network fails at once with INET_E_NO_SESSION and nothing
    // is sent; transfers already running go on.
    virtual void SetOffline(bool offline) = 0;
};
