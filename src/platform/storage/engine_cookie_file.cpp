#include "platform/storage/engine_cookie_file.h"

#include <QFileInfo>
#include <QTimeZone>

#include "platform/storage/sqlite_database.h"
#include "platform/storage/sqlite_statement.h"

namespace {

// The engine holds the file; a read waits for its writes this long at most.
constexpr int BusyTimeoutMs = 200;

// The engine's times are microseconds since 1601-01-01 UTC.
QDateTime engineTime(qint64 microseconds)
{
    static const QDateTime epoch(QDate(1601, 1, 1), QTime(0, 0), QTimeZone::utc());
    return epoch.addMSecs(microseconds / 1000);
}

} // namespace

EngineCookieFile::EngineCookieFile(const QString& path) : m_path(path) {}

std::vector<QNetworkCookie> EngineCookieFile::read() const
{
    std::vector<QNetworkCookie> cookies;
    SqliteDatabase database;
    if (!QFileInfo(m_path).isFile() || !database.open(m_path, BusyTimeoutMs, SqliteDatabase::Access::ReadOnly))
        return cookies;
    SqliteStatement rows(database, "SELECT host_key, name, value, path, expires_utc, has_expires, is_secure, "
                                   "is_httponly FROM cookies ORDER BY creation_utc");
    while (rows.step() == SqliteStatement::Step::Row) {
        const QByteArray value = rows.columnText(2).toUtf8();
        if (value.isEmpty())
            continue;  // encrypted, or empty
        QNetworkCookie cookie(rows.columnText(1).toUtf8(), value);
        cookie.setDomain(rows.columnText(0));
        cookie.setPath(rows.columnText(3));
        if (rows.columnInt(5) != 0)
            cookie.setExpirationDate(engineTime(rows.columnInt(4)));
        cookie.setSecure(rows.columnInt(6) != 0);
        cookie.setHttpOnly(rows.columnInt(7) != 0);
        cookies.push_back(cookie);
    }
    return cookies;
}
