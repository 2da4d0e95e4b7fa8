#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The file name that a Content-Disposition header value suggests:
// "filename*=charset'lang'percent-encoded" (charset UTF-8 or ISO-8859-1) wins
// over "filename=" (a token or a quoted string in which \" and \\ are escapes
// and any other backslash stays, as servers quote Windows paths; its
// bytes are read as UTF-8 when valid, else as Windows-1251, the code page of
// the Russian servers that send raw 8-bit names, and percent escapes in
// it stay as they are). A filename* that cannot be decoded is ignored in
// favour of filename. Parameter names are matched in any case; blanks around
// "=" and ";" are allowed; the first occurrence of a parameter counts.
// Nothing when no parameter gives a non-empty name, e.g. for "inline" alone
// or a malformed value. The name is returned as sent: the caller makes it
// safe (SafeFileName) before it touches the disk.
std::optional<QString> ContentDispositionFileName(QByteArrayView headerValue);
