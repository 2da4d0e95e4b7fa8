/*
 * Tags an open file with its source addresses as extended attributes, the origin first, since a
 * failure there skips the referrer.
 */
#include "platform/desktop/file_origin.h"

#include <sys/xattr.h>

namespace {

bool setAttribute(int fd, const char* name, const QUrl& address)
{
    const QByteArray value = address.adjusted(QUrl::RemoveUserInfo).toEncoded();
    // Flags 0 create the attribute or replace an existing one, so a resumed file takes the new
    // address.
    return ::fsetxattr(fd, name, value.constData(), size_t(value.size()), 0) == 0;
}

} // namespace

bool WriteFileOrigin(int fd, const QUrl& origin, const QUrl& referrer)
{
    if (fd < 0 || origin.isEmpty())
        return false;
    if (!setAttribute(fd, "user.xdg.origin.url", origin))
        return false;
    if (!referrer.isEmpty())
        return setAttribute(fd, "user.xdg.referrer.url", referrer);
    // A resumed file keeps no referrer of an earlier download.
    ::fremovexattr(fd, "user.xdg.referrer.url");
    return true;
}
