/*
 * Chooses per bind who serves it: a moniker with an engine download gets an EngineTransfer, the
 * rest is passed to the network service. Proxy and offline settings are only forwarded, so an
 * engine bind starts even while offline.
 */
#include "platform/net/hand_over_url_service.h"

#include "platform/net/bind_context.h"
#include "platform/net/engine_transfer.h"

HandOverUrlService::HandOverUrlService(UrlService& network, QObject* parent)
    : QObject(parent), m_network(network)
{
}

HandOverUrlService::~HandOverUrlService()
{
    // Children go with the QObject; they call no callback when destroyed.
}

HResult HandOverUrlService::BindToStorage(const Moniker& moniker, const std::shared_ptr<BindContext>& context,
                                          UrlTransfer** transfer)
{
    if (!moniker.engineDownload)
        return m_network.BindToStorage(moniker, context, transfer);
    BindStatusCallback* callback = context ? context->bindStatusCallback() : nullptr;
    if (!callback)
        return E_INVALIDARG;
    // Owned by this service as its parent until released. Its first callback comes from the event
    // loop, after `*transfer` has been set.
    auto* started = new EngineTransfer(moniker.engineDownload, moniker.address.toString(),
                                       moniker.suggestedFileName, callback, this);
    if (transfer)
        *transfer = started;
    return MK_S_ASYNCHRONOUS;
}

void HandOverUrlService::SetProxy(const UrlProxy& proxy)
{
    m_network.SetProxy(proxy);
}

void HandOverUrlService::SetOffline(bool offline)
{
    m_network.SetOffline(offline);
}
