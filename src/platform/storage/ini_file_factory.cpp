/*
 * Hands the caller sole ownership of a new IniFile for `path`.
 */
#include "platform/storage/ini_file_factory.h"

#include "platform/storage/ini_file.h"

std::unique_ptr<ProfileIni> IniFileFactory::open(const QString& path)
{
    return std::make_unique<IniFile>(path);
}
