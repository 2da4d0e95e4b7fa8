#pragma once

#include <QString>

// What a browser view knows of its current document, for the page
// properties window. Texts are empty when the view has no document.
struct PageProperties {
    QString Title;
    QString Address;
    QString Protocol;      // of the document's location, "https:"
    QString MimeType;      // "text/html"
    QString CharacterSet;  // "windows-1251"
    QString LastModified;  // as the document reports it
    bool Secure = false;   // see BrowserView::SecureConnection
};
