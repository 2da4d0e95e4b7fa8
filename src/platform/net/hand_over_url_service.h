#pragma once

#include <QObject>

#include "platform/net/url_service.h"

// The URL service of handed-over downloads: a moniker that carries an engine
// download is served from the engine's file (EngineTransfer), every other
// one goes to the network service. `network` must outlive this service.
class HandOverUrlService : public QObject, public UrlService {
    Q_OBJECT
public:
    explicit HandOverUrlService(UrlService& network, QObject* parent = nullptr);
    // Frees the engine transfers still running, without calling back.
    ~HandOverUrlService() override;

    [[nodiscard]] HResult BindToStorage(const Moniker& moniker, const std::shared_ptr<BindContext>& context,
                                        UrlTransfer** transfer = nullptr) override;
    void SetProxy(const UrlProxy& proxy) override;
    // The network service's state; the engine's own downloads are no
    // requests of this program.
    void SetOffline(bool offline) override;

private:
    UrlService& m_network;
};
