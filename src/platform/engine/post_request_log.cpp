/*
 * Keeps a short list of posted addresses, updated by each main-frame or subframe request and
 * queried by exact address.
 */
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
    // Removed whatever the method: a later GET clears the mark of an earlier POST, and a repeated
    // POST moves to the end without a duplicate.
    m_posted.removeAll(address);
    if (info.requestMethod() != "POST")
        return;
    m_posted.append(address);
    if (m_posted.size() > Capacity)
        m_posted.removeFirst();
}

bool PostRequestLog::wasPosted(const QUrl& address) const
{
    return m_posted.contains(address);
}
