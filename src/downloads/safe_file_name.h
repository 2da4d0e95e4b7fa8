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

// The name that a download takes when the safe `name` is taken: number
// `number` before its extension, "name (1).ext", with a compound extension
// kept whole ("a.tar.gz" gives "a (1).tar.gz"); the part before the number is
// cut (never inside a character) so that the result stays within
// MaxFileNameBytes bytes of UTF-8.
QString NumberedFileName(const QString& name, int number);

constexpr qsizetype MaxFileNameBytes = 255;
