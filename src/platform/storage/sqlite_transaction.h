#pragma once

class SqliteDatabase;

// A transaction that rolls back on destruction unless committed. A write
// transaction takes the database's write lock at once (BEGIN IMMEDIATE), so
// two writers wait for each other instead of failing halfway.
class SqliteTransaction {
public:
    enum class Mode { Read, Write };

    SqliteTransaction(SqliteDatabase& database, Mode mode);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // False when the transaction could not start (see the database's error).
    bool begun() const { return m_open; }
    // False when the commit failed; the transaction is rolled back then.
    [[nodiscard]] bool commit();

private:
    SqliteDatabase& m_database;
    bool m_open;
};
