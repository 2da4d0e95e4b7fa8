#pragma once

#include "platform/net/result_codes.h"

class BindStatusCallback;

// The context of one bind: the status callback that the URL service calls.
// A browser view that hands a download over may leave its own callback in
// it; the download then takes the slot over and puts it back at the end.
class BindContext {
public:
    // Fills the empty slot. When another callback holds it, fails with
    // E_FAIL and hands that callback back through `previous` (may be null).
    [[nodiscard]] HResult RegisterBindStatusCallback(BindStatusCallback* callback, BindStatusCallback** previous);
    // Empties the slot.
    void RevokeBindStatusCallback();
    BindStatusCallback* bindStatusCallback() const;

private:
    BindStatusCallback* m_callback = nullptr;
};
