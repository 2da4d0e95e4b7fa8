#pragma once

#include <QString>

// Folders of this user alone: owned by the user, closed to everyone else and
// reached without a link, for files that nobody else may read or replace
// while they are written or opened.

// Whether `folder` is such a folder.
bool IsPrivateFolder(const QString& folder);

// A new such folder in `parent` under a name nobody held before: `prefix`
// and six random characters. Ends in "/"; empty when none can be made.
QString NewPrivateFolder(const QString& parent, const QString& prefix);

// The folder `prefix` + this user's id in `parent`, made when missing and
// kept while it is private, so that one run after another uses the same
// one. When another holds that name (another user, a link, a file, a
// folder open to others) a new folder as NewPrivateFolder makes it. Ends in
// "/"; empty when none can be made.
QString UserPrivateFolder(const QString& parent, const QString& prefix);
