#include "platform/desktop/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/desktop/folder_path.h"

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

// The cue files are the program's, never the user's: Data/Sounds next to the
// executable when it is there, else the installed ones. Without either, every
// cue gives the default sound.
QString programSounds(const QString& executableFolder, const QString& installed)
{
    const QString beside = QDir::cleanPath(executableFolder) + QStringLiteral("/Data/Sounds/");
    if (QFileInfo(beside).isDir() || installed.isEmpty())
        return beside;
    return installed + QStringLiteral("/Sounds/");
}

} // namespace

AppPaths AppPaths::fromEnvironment(const QString& executableFolder)
{
    AppPaths paths;
    paths.config = xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    paths.data = xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    paths.cache = xdgFolder("XDG_CACHE_HOME", QStringLiteral("/.cache"));

    const QString installed = installedDataFolder(executableFolder);
    paths.sounds = programSounds(executableFolder, installed);
    const QString home = qEnvironmentVariable("VELTRANE_HOME");
    if (!home.isEmpty()) {
        // Another browser: all of its state in that folder, none shared
        // with the user's own.
        paths.home = QDir::cleanPath(QDir(home).absolutePath());
        paths.config = paths.home;
        paths.data = paths.home + QStringLiteral("/Engine");
        paths.cache = paths.home + QStringLiteral("/Cache");
        return paths;
    }
    if (installed.isEmpty() && QFileInfo(executableFolder).isWritable()) {
        paths.home = QDir::cleanPath(executableFolder);
        return paths;
    }
    paths.home = paths.config;
    const QString userDownloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    paths.downloads = WithSlash(userDownloads.isEmpty() ? QDir::homePath() : userDownloads);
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
