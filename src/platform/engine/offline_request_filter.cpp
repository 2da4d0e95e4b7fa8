#include "platform/engine/offline_request_filter.h"

#include <array>

#include <QWebEngineUrlRequestInfo>

namespace {

bool isNetworkScheme(const QString& scheme)
{
    static constexpr std::array<QLatin1StringView, 5> network = {
        QLatin1StringView("http"), QLatin1StringView("https"), QLatin1StringView("ws"),
        QLatin1StringView("wss"),  QLatin1StringView("ftp"),
    };
    return std::find(network.begin(), network.end(), scheme) != network.end();
}

} // namespace

OfflineRequestFilter::OfflineRequestFilter(QWebEngineUrlRequestInterceptor* next, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), next_(next)
{
}

void OfflineRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    emit requestSeen();
    if (offline_ && isNetworkScheme(info.requestUrl().scheme())) {
        info.block(true);
        ++blocked_;
        return;
    }
    if (next_)
        next_->interceptRequest(info);
}

void OfflineRequestFilter::setOffline(bool offline)
{
    offline_ = offline;
}

bool OfflineRequestFilter::isOffline() const
{
    return offline_;
}

int OfflineRequestFilter::blockedCount() const
{
    return blocked_;
}
