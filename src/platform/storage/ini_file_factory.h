#pragma once

#include "platform/storage/profile_ini_factory.h"

// Opens IniFile objects on real files.
class IniFileFactory : public ProfileIniFactory {
public:
    std::unique_ptr<ProfileIni> open(const QString& path) override;
};
