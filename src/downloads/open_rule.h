#pragma once

#include <QString>
#include <QStringList>

// Which downloaded files may be opened with the desktop's handler: two lists
// of extensions (without the leading dot), compared without regard to case.
// The deny list wins over the allow list; an empty allow list allows every
// extension that is not denied. The deny list starts with the types that run
// code when the desktop opens them.
class OpenRule {
public:
    OpenRule();

    // Whether Open may be offered for files with this extension.
    bool IsOpenAllowed(const QString& extension) const;
    // Whether the file at `path` may be opened: its own extension and
    // `startExtension` (the one its download started with) are both allowed,
    // and its content is not a program or script.
    bool IsFileOpenAllowed(const QString& path, const QString& startExtension) const;

    // Unsorted, duplicates kept.
    QStringList OpenDenyList;
    QStringList OpenAllowList;
};
