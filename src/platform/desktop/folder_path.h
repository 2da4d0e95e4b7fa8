#pragma once

#include <QString>

// The folder's path ending in "/", as the paths of files are made by
// appending a name.
QString WithSlash(const QString& folder);
