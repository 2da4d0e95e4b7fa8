#pragma once

#include <QString>

// The versions the engine this program loads reports of itself.
class EngineVersion {
public:
    static QString webEngine();
    static QString chromium();
    // The Chromium version whose security fixes the engine carries.
    static QString chromiumSecurityPatch();
};
