/*
 * Hands out the version strings reported by the loaded Qt WebEngine library, converted from its C
 * strings to QString.
 */
#include "platform/engine/engine_version.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

QString EngineVersion::webEngine()
{
    return QString::fromLatin1(qWebEngineVersion());
}

QString EngineVersion::chromium()
{
    return QString::fromLatin1(qWebEngineChromiumVersion());
}

QString EngineVersion::chromiumSecurityPatch()
{
    return QString::fromLatin1(qWebEngineChromiumSecurityPatchVersion());
}
