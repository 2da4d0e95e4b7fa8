/*
 * Holds one unowned callback pointer; replacing it takes a revoke first, even for the same
 * callback.
 */
#include "platform/net/bind_context.h"

HResult BindContext::RegisterBindStatusCallback(BindStatusCallback* callback,
                                                BindStatusCallback** previous)
{
    // Set on success too, then to null.
    if (previous)
        *previous = m_callback;
    if (m_callback)
        return E_FAIL;
    m_callback = callback;
    return S_OK;
}

void BindContext::RevokeBindStatusCallback()
{
    m_callback = nullptr;
}

BindStatusCallback* BindContext::bindStatusCallback() const
{
    return m_callback;
}
