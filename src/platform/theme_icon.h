#pragma once

#include <QIcon>
#include <QString>

// The icon of the desktop's icon theme, or `fallback` when there is none.
// Without a configured theme (Qt then reports only "hicolor", which holds
// application icons) the search is skipped: it costs several milliseconds
// the first time and finds nothing.
QIcon ThemeIcon(const QString& name, const QIcon& fallback);
