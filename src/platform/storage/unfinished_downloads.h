#pragma once

#include <QList>
#include <QString>

#include <optional>

// The record of the downloads that have not finished: which files are
// partials that a download wrote, so that only those are ever resumed. One
// record per file, named by its full path. The browser and veltrane-get
// share the records of a user; a download writes its record before the
// first byte reaches its file and removes it when it completes or is
// cancelled.
//
// A failure is an error for the caller: a file whose record cannot be read
// may be a partial of its own, and lastError() says why. A record that
// cannot be written only means that the file is not resumed later. Not
// thread-safe: one instance serves one thread.
class UnfinishedDownloads {
public:
    struct Record {
        QString path;          // the file, folder and name
        QString address;       // the address the download asked for
        QString referrer;      // the page that linked it; may be empty
        // The strong validator of the answer that the file holds: an ETag
        // that is not weak, quotes and all; with no ETag, a Last-Modified
        // date at least one second before the answer's Date; else empty.
        QString validator;
        quint64 expectedSize = 0;  // the whole resource in bytes; 0 when unknown
        // What recognises the file itself: a file put in its place later has
        // another device or inode.
        quint64 device = 0;
        quint64 inode = 0;
        // The byte ranges the file holds, of a download on several
        // connections: "0-1048575,4194304-5242879", each first-last, in
        // order. Empty: the file holds the prefix its size says.
        QString ranges;
        bool operator==(const Record&) const = default;
    };

    virtual ~UnfinishedDownloads() = default;

    // Stores the record, replacing the one of the same path; a replaced
    // record keeps its place among all(). False when it could not be stored.
    [[nodiscard]] virtual bool put(const Record& record) = 0;
    // The record of the path, compared exactly; nothing when there is none
    // or the store cannot be read (lastError() tells which).
    virtual std::optional<Record> find(const QString& path) = 0;
    // True also when there is none; false when the store refused.
    [[nodiscard]] virtual bool remove(const QString& path) = 0;
    // Every record, in the order their paths were first stored.
    virtual QList<Record> all() = 0;
    // Why the last operation failed, for the user; empty when it succeeded.
    virtual QString lastError() const = 0;
};
