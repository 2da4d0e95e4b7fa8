/*
 * Runs a suggested name through SafeFileName and aborts if the result breaks a rule.
 */
#pragma once

#include <QString>

#include "downloads/safe_file_name.h"
#include "fuzz_check.h"

// What every sanitised name must be, whatever the server sent.
inline void CheckSafeFileName(const QString& suggested)
{
    const QString safe = SafeFileName(suggested);
    FUZZ_CHECK(!safe.contains(u'/'));
    FUZZ_CHECK(!safe.contains(u'\\'));
    FUZZ_CHECK(!safe.contains(QChar(0)));
    // The limit counts UTF-8 bytes, not characters: a Cyrillic letter takes two.
    FUZZ_CHECK(safe.toUtf8().size() <= MaxFileNameBytes);
    FUZZ_CHECK(!safe.startsWith(u'.'));
    FUZZ_CHECK(safe != QStringLiteral("..") && safe != QStringLiteral("."));
    // Sanitising twice must change nothing.
    FUZZ_CHECK(SafeFileName(safe) == safe);
}
