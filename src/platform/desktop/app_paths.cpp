#include "platform/desktop/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString xdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + fallbackUnderHome;
    return base + QStringLiteral("/veltrane");
}

// The data folder of an installed copy: <prefix>/share/veltrane beside
// <prefix>/bin. Empty when the executable runs from elsewhere.
QString installedDataFolder(const QString& executableFolder)
{
    const QString folder = QDir::cleanPath(executableFolder + QStringLiteral("/../share/veltrane"));
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

AppPaths AppPaths::fromEnvironment(const QString& executableFolder)
{
    AppPaths paths;
    paths.config = xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    paths.data = xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    paths.cache = xdgFolder("XDG_CACHE_HOME", QStringLiteral("/.cache"));

    const QString installed = installedDataFolder(executableFolder);
    const QString home = qEnvironmentVariable("VELTRANE_HOME");
    if (!home.isEmpty()) {
        // Another folder for the state; the sounds stay where the program has them.
        paths.home = QDir::cleanPath(QDir(home).absolutePath());
        paths.sounds = installed.isEmpty() ? QDir::cleanPath(executableFolder) + QStringLiteral("/Data/Sounds/")
                                           : installed + QStringLiteral("/Sounds/");
        return paths;
    }
    if (installed.isEmpty() && QFileInfo(executableFolder).isWritable()) {
        paths.home = QDir::cleanPath(executableFolder);
        return paths;
    }
    paths.home = paths.config;
    if (!installed.isEmpty())
        paths.sounds = installed + QStringLiteral("/Sounds/");
    const QString userDownloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    paths.downloads = withSlash(userDownloads.isEmpty() ? QDir::homePath() : userDownloads);
    return paths;
}

QString AppPaths::soundsFolder() const
{
    return sounds.isEmpty() ? home + QStringLiteral("/Data/Sounds/") : sounds;
}

QString AppPaths::downloadsFolder() const
{
    return downloads.isEmpty() ? home + QStringLiteral("/Downloads/") : downloads;
}
