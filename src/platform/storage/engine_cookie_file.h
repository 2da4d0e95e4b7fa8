#pragma once

#include <vector>

#include <QNetworkCookie>
#include <QString>

// The cookie file the engine keeps in its storage folder (SQLite), read
// without changing it: the cookies the engine sends after a restart, which
// it never notifies. Values the engine stored encrypted are left out.
// Nothing read is kept: each read() gives what the file holds at that time.
class EngineCookieFile {
public:
    explicit EngineCookieFile(const QString& path);

    // Empty when the file is missing, locked for longer than a short wait,
    // or not a cookie file.
    std::vector<QNetworkCookie> read() const;

private:
    QString m_path;
};
