#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class EngineDownload;

// What a browser view hands over for a file download: enough to request the
// same resource again with the page's session.
struct Moniker {
    QUrl address;
    QString referrer;
    QString cookies;   // Cookie header value for the address ("a=1; b=2"), may be empty
    QString userAgent;
    QString acceptLanguage;  // Accept-Language header value of the page's requests, may be empty
    QString suggestedFileName;
    // The name the followed link's `download` attribute gives; empty when it
    // gives none. It names the file when the answer's Content-Disposition
    // does not, before the address does.
    QString downloadName;
    QString mimeType;
    // False when the resource cannot be requested a second time (blob: and
    // data: addresses, the answer to a POST): only the engine had it; and
    // for a local file, which only the engine reads.
    bool repeatable = true;
    // Such a resource the engine downloads itself; the download reads the
    // engine's file. Null for every repeatable resource.
    std::shared_ptr<EngineDownload> engineDownload;
};
