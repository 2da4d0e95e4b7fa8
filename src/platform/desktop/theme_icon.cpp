/*
 * Reads the theme name from Qt on every call and keeps nothing, so a theme change applies to the
 * next icon requested.
 */
#include "platform/desktop/theme_icon.h"

bool DesktopHasIconTheme()
{
    const QString theme = QIcon::themeName();
    return !theme.isEmpty() && theme != QLatin1String("hicolor");
}

QIcon ThemeIcon(const QString& name, const QIcon& fallback)
{
    return DesktopHasIconTheme() ? QIcon::fromTheme(name, fallback) : fallback;
}
