#pragma once

#include <QUrl>

// Records where a downloaded file came from, as other Linux download tools
// do: the extended attribute user.xdg.origin.url of the open file `fd` gets
// `origin`, and user.xdg.referrer.url gets `referrer` when it is not empty.
// A user name and password in either address are never written. Returns
// false when the file system refuses (no user attributes, read-only, ...);
// the file itself is untouched then, and nothing needs to be undone.
bool WriteFileOrigin(int fd, const QUrl& origin, const QUrl& referrer);
