#include "platform/storage/sqlite_transaction.h"

#include "platform/storage/sqlite_database.h"

SqliteTransaction::SqliteTransaction(SqliteDatabase& database, Mode mode)
    : m_database(database), m_open(database.execute(mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN"))
{
}

SqliteTransaction::~SqliteTransaction()
{
    // A failing ROLLBACK finds the transaction rolled back by SQLite itself
    // (after a full disk or an I/O error).
    if (m_open)
        static_cast<void>(m_database.execute("ROLLBACK"));
}

bool SqliteTransaction::commit()
{
    if (!m_open)
        return false;
    if (m_database.execute("COMMIT")) {
        m_open = false;
        return true;
    }
    return false;
}
