/*
 * Wraps one SQLite statement and carries a single result code through its life. Preparing sets the
 * code, the bind calls do nothing once it holds an error, and step() then answers Error without
 * running. A caller binds, steps, reads the columns after each Row, and may call reset() to start
 * over.
 */
#include "platform/storage/sqlite_statement.h"

#include <sqlite3.h>

#include "platform/storage/sqlite_database.h"

// m_statement is declared before m_rc, so its null is set before the prepare call fills it; the
// opposite order would wipe the pointer.
SqliteStatement::SqliteStatement(SqliteDatabase& database, const char* sql)
    : m_rc(database.isOpen() ? sqlite3_prepare_v2(database.handle(), sql, -1, &m_statement, nullptr)
                             : SQLITE_MISUSE)
{
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(int index, qint64 value)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_int64(m_statement, index, value);
}

void SqliteStatement::bind(int index, const QString& text)
{
    if (m_rc != SQLITE_OK)
        return;
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is gone when this returns.
    m_rc = sqlite3_bind_text64(m_statement, index, utf8.constData(), quint64(utf8.size()), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

void SqliteStatement::bindBlob(int index, const QByteArray& bytes)
{
    // A null pointer would bind SQL NULL; an empty blob must stay a blob.
    static const char empty = 0;
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_blob64(m_statement, index, bytes.isEmpty() ? &empty : bytes.constData(),
                                   quint64(bytes.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindNull(int index)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_null(m_statement, index);
}

SqliteStatement::Step SqliteStatement::step()
{
    if (m_rc != SQLITE_OK)
        return Step::Error;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    m_rc = rc;
    return Step::Error;
}

void SqliteStatement::reset()
{
    // A statement that failed to prepare is null and keeps its error; otherwise parameters are
    // NULL until bound again.
    if (m_statement) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        m_rc = SQLITE_OK;
    }
}

qint64 SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString SqliteStatement::columnText(int column) const
{
    // The text call comes first: it may convert the value, and the byte count must be that of the
    // result.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

QByteArray SqliteStatement::columnBlob(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}
