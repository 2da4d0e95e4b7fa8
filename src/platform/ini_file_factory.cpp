/*
 * Opens each path as a new IniFile that the caller owns.
 */
#include "platform/ini_file_factory.h"

#include "platform/ini_file.h"

std::unique_ptr<ProfileIni> IniFileFactory::open(const QString& path)
{
    return std::make_unique<IniFile>(path);
}
