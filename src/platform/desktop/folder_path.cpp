/*
 * Adds a slash only where missing: "/tmp" gives "/tmp/", "/" stays, empty becomes "/".
 */
#include "platform/desktop/folder_path.h"

QString WithSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}
