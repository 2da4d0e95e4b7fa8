#pragma once

#include <memory>

#include <QString>

class ProfileIni;

// Opens INI files by path. A missing or unreadable file opens empty.
class ProfileIniFactory {
public:
    virtual ~ProfileIniFactory() = default;
    virtual std::unique_ptr<ProfileIni> open(const QString& path) = 0;
};
