/*
 * Checks the theme's name first, so only a theme other than "hicolor" is searched.
 */
#include "platform/theme_icon.h"

QIcon ThemeIcon(const QString& name, const QIcon& fallback)
{
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        return fallback;
    return QIcon::fromTheme(name, fallback);
}
