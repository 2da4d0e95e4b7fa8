#pragma once

#include <QList>

#include <memory>

#include "platform/net/bind_context.h"
#include "platform/net/url_service.h"
#include "platform/net/url_transfer.h"

// A URL service that starts nothing: it records each bind, so that a test
// can call the registered callback itself, and answers with `answer`.
class FakeUrlService : public UrlService {
public:
    struct Bind {
        Moniker moniker;
        std::shared_ptr<BindContext> context;
    };

    HResult BindToStorage(const Moniker& moniker, const std::shared_ptr<BindContext>& context,
                          UrlTransfer** transfer) override
    {
        binds.append({moniker, context});
        if (transfer)
            *transfer = nullptr;
        return answer;
    }
    void SetProxy(const UrlProxy& value) override { proxy = value; }
    void SetOffline(bool value) override { offline = value; }

    HResult answer = MK_S_ASYNCHRONOUS;
    QList<Bind> binds;
    UrlProxy proxy;
    bool offline = false;
};
