#pragma once

#include <QObject>
#include <QString>

// A file download that the engine makes itself, because the resource cannot
// be requested a second time (a blob: or data: address, the answer to a
// POST) or is a local file. The engine writes it into a folder of its own; whoever takes the
// download over copies the file from there. When the object goes, a running
// download is cancelled and the engine's file removed.
class EngineDownload : public QObject {
    Q_OBJECT
public:
    enum class State { Running, Finished, Failed };

    virtual State state() const = 0;
    virtual qint64 receivedBytes() const = 0;
    // -1 while unknown.
    virtual qint64 totalBytes() const = 0;
    // The engine's file; whole once the state is Finished.
    virtual QString path() const = 0;
    // Why it failed; empty otherwise.
    virtual QString errorText() const = 0;
    // Stops a running download; `finished` follows.
    virtual void cancel() = 0;
    // Stops a running download and removes the engine's file; nothing is
    // reported afterwards.
    virtual void discard() = 0;

signals:
    void progressed();
    // The state became Finished or Failed.
    void finished();
};
