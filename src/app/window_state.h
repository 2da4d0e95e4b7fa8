#pragma once

#include <QRect>
#include <QString>

class ProfileIniFactory;

// What Window.ini keeps of the main window between runs: its bounds, the
// marks of "Открывать в новом окне", "Автономный режим" and the three bars,
// and the last address. Read once when the window is made, written once
// when it is destroyed (after Settings.ini).
class WindowState {
public:
    QRect bounds{262, 234, 870, 640};
    bool newWindow = true;
    bool offline = false;
    QString last;
    bool statusBar = true;
    bool navigationBar = true;
    bool linksBar = false;

    // The file's values; the defaults for what is missing or malformed, and
    // `defaultLast` for a missing Last.
    static WindowState load(ProfileIniFactory& inis, const QString& path, const QString& defaultLast);
    // Every key, in the file's order. False when the file could not be
    // written; the old file is then left as it was.
    [[nodiscard]] bool save(ProfileIniFactory& inis, const QString& path) const;
};
