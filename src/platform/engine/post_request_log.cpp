#include "platform/engine/post_request_log.h"

#include <QWebEngineUrlRequestInfo>

void PostRequestLog::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    // Only frame loads can turn into downloads.
    const auto type = info.resourceType();
    if (type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame
        && type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
        return;
    const QUrl address = info.requestUrl();
    posted_.removeAll(address);
    if (info.requestMethod() != "POST")
        return;
    posted_.append(address);
    if (posted_.size() > kCapacity)
        posted_.removeFirst();
}

bool PostRequestLog::wasPosted(const QUrl& address) const
{
    return posted_.contains(address);
}
