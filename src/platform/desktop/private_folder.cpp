#include "platform/desktop/private_folder.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/folder_path.h"

namespace {

QByteArray encodedPath(const QString& folder)
{
    return QFile::encodeName(QDir::cleanPath(folder));
}

// Removes the rights of others from a folder this user just made (a umask
// may have left some), without following a link.
void makePrivate(const QString& folder)
{
    const int fd = ::open(encodedPath(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid())
        ::fchmod(fd, 0700);
    ::close(fd);
}

} // namespace

bool IsPrivateFolder(const QString& folder)
{
    struct stat info {};
    return ::lstat(encodedPath(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString NewPrivateFolder(const QString& parent, const QString& prefix)
{
    QByteArray pattern = QFile::encodeName(WithSlash(parent) + prefix + QStringLiteral("XXXXXX"));
    // mkdtemp makes a new folder of mode 0700 under a name nobody held.
    if (!::mkdtemp(pattern.data()))
        return QString();
    return WithSlash(QFile::decodeName(pattern));
}

QString UserPrivateFolder(const QString& parent, const QString& prefix)
{
    const QString folder = WithSlash(parent) + prefix + QString::number(::geteuid()) + QLatin1Char('/');
    if (::mkdir(encodedPath(folder).constData(), 0700) == 0)
        makePrivate(folder);
    if (IsPrivateFolder(folder))
        return folder;
    // Someone else holds that name (or a link): a fresh folder of our own.
    return NewPrivateFolder(parent, prefix);
}
