#pragma once

class HttpResponseHeaders;

// One running transfer of the URL service, handed to OnStartBinding.
class UrlTransfer {
public:
    // Stops the transfer. OnStopBinding follows from the event loop (never
    // inside this call) with E_ABORT, or with the failure that the running
    // callback returns.
    virtual void Abort() = 0;
    // The callback is not called again and the service frees the transfer;
    // the pointer is invalid afterwards. Call exactly once.
    virtual void Release() = 0;
    // Headers of the response now being delivered; null before it arrived.
    virtual const HttpResponseHeaders* HttpInfo() const = 0;

protected:
    ~UrlTransfer() = default;
};
