#pragma once

#include <QString>

// The proxy that the URL service sends every request through. An empty host
// means direct connections (the environment's proxy variables are ignored).
// The password is sent to the proxy only and never written anywhere.
struct UrlProxy {
    QString host;
    int port = 80;
    QString user;
    QString password;
};
