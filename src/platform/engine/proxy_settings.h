#pragma once

#include <QString>

// The proxy record of a browser view and of the engine: an HTTP proxy at
// Address:Port, with credentials when UserName is not empty. An empty
// Address means no proxy.
struct ProxySettings {
    QString Address;
    int Port = 80;
    QString UserName;
    QString Password;

    bool operator==(const ProxySettings&) const = default;
};
