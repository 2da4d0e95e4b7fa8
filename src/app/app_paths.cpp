/*
 * Works out the program's folders from environment variables, falling back to the executable's
 * folder and to folders under the user's home.
 */
#include "app/app_paths.h"

#include <QDir>

namespace {

QString xdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    QString base = qEnvironmentVariable(variable);
    // A relative value counts as unset: "cache" would otherwise name a different folder for each
    // working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + fallbackUnderHome;
    return base + QStringLiteral("/veltrane");
}

} // namespace

AppPaths AppPaths::fromEnvironment(const QString& executableFolder)
{
    AppPaths paths;
    const QString home = qEnvironmentVariable("VELTRANE_HOME");
    paths.home = QDir::cleanPath(home.isEmpty() ? executableFolder : QDir(home).absolutePath());
    paths.config = xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    paths.data = xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    paths.cache = xdgFolder("XDG_CACHE_HOME", QStringLiteral("/.cache"));
    return paths;
}
