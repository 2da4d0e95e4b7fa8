#pragma once

#include <QIcon>
#include <QString>

// Whether the desktop has an icon theme. Without a configured one Qt reports
// only "hicolor", which holds application icons: searching it for anything
// else costs several milliseconds the first time and finds nothing.
bool DesktopHasIconTheme();

// The icon of the desktop's icon theme, or `fallback` when there is none.
QIcon ThemeIcon(const QString& name, const QIcon& fallback);
