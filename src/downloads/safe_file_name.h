#pragma once

#include <QString>

// A file name that a server suggested, made safe to create in the target
// folder: only its last non-empty path component ("/" and "\" both separate),
// without control, format (bidi overrides, zero-width) and line-separator
// characters, with ':' '*' '?' '"' '<' '>' '|' replaced by '_' (so the name
// also works on FAT, exFAT and SMB folders), without leading blanks and dots
// (no hidden files, no ".." or "."), without trailing blanks and dots, and at
// most MaxFileNameBytes bytes of UTF-8, cut before the extension and never
// inside a character. The result is empty when nothing usable is left; the
// caller then chooses a name of its own.
QString SafeFileName(const QString& suggested);

constexpr qsizetype MaxFileNameBytes = 255;
