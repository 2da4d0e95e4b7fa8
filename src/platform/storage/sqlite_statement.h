#pragma once

#include <QByteArray>
#include <QString>

class SqliteDatabase;
struct sqlite3_stmt;

// One prepared statement of a database, finalised on destruction. Binding
// errors are kept and reported by the next step(). The database must
// outlive the statement.
class SqliteStatement {
public:
    enum class Step { Row, Done, Error };

    SqliteStatement(SqliteDatabase& database, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1.
    void bind(int index, qint64 value);
    void bind(int index, const QString& text);
    void bindBlob(int index, const QByteArray& bytes);
    void bindNull(int index);

    Step step();
    // Lets the statement run again with new parameters.
    void reset();

    // Columns count from 0 and are valid after a Row step.
    qint64 columnInt(int column) const;
    QString columnText(int column) const;
    QByteArray columnBlob(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    int m_rc;
};
