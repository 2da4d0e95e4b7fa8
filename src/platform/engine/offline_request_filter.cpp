/*
 * Decides about each request in the order signal, offline check, next interceptor. A blocked
 * request ends here and is counted, so the next interceptor sees just the requests that pass.
 */
#include "platform/engine/offline_request_filter.h"

#include <array>

#include <QWebEngineUrlRequestInfo>

namespace {

bool isNetworkScheme(const QString& scheme)
{
    // QUrl gives schemes in lower case, so an exact comparison is enough.
    static constexpr std::array<QLatin1StringView, 5> network = {
        QLatin1StringView("http"), QLatin1StringView("https"), QLatin1StringView("ws"),
        QLatin1StringView("wss"),  QLatin1StringView("ftp"),
    };
    return std::find(network.begin(), network.end(), scheme) != network.end();
}

} // namespace

OfflineRequestFilter::OfflineRequestFilter(QWebEngineUrlRequestInterceptor* next, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), m_next(next)
{
}

void OfflineRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // Emitted before the decision, so listeners also hear of requests that are then blocked.
    emit requestSeen();
    if (m_offline && isNetworkScheme(info.requestUrl().scheme())) {
        info.block(true);
        ++m_blocked;
        return;
    }
    // The QPointer turns null when the next interceptor is destroyed; requests then pass
    // unchanged.
    if (m_next)
        m_next->interceptRequest(info);
}

void OfflineRequestFilter::setOffline(bool offline)
{
    m_offline = offline;
}

bool OfflineRequestFilter::isOffline() const
{
    return m_offline;
}

int OfflineRequestFilter::blockedCount() const
{
    return m_blocked;
}
