#pragma once

#include <QString>

#include <functional>

class SqliteDatabase;

// Brings the open `database` into write-ahead-log mode and to the schema
// `version` (PRAGMA user_version), in one write transaction: a new file
// (version 0) gets its tables from `createTables`; an older one is brought
// up by `upgradeFrom` (given its version) when there is one; a file of any
// other version is left untouched. Empty on success, else the error.
[[nodiscard]] QString PrepareSchema(SqliteDatabase& database, qint64 version,
                                    const std::function<bool()>& createTables,
                                    const std::function<bool(qint64 found)>& upgradeFrom = {});
