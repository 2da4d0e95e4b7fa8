#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <ostream>
#include <memory>
#include <vector>

#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "platform/desktop/system_clock.h"
#include "platform/net/curl_url_service.h"
#include "platform/storage/sqlite_unfinished_downloads.h"
#include "support/faulty_file_system.h"

// The real URL service, a component downloading into a temporary folder
// through a file system that a test can make fail, the real record of
// unfinished downloads, and a record of every event the component raises.
class DownloadHarness {
public:
    struct Progress {
        TBSCB* binding;
        quint64 progress;
        quint64 progressMax;
        quint32 code;
        QString statusText;
        QString downloaded;
        QString speed;
        QString remainingTime;
        QString status;
    };

    DownloadHarness();

    // Runs the event loop until `count` downloads completed in all (guarded
    // by a generous limit so that a broken download fails the test instead of
    // hanging it). False when the guard ran out.
    bool waitForCompletions(int count);
    // The file path in the download folder.
    QString path(const QString& name) const;
    QByteArray read(const QString& name) const;
    void write(const QString& name, const QByteArray& bytes) const;
    // Writes the file as the partial that an interrupted download of
    // `address` left, with its record.
    void plantPartial(const QString& name, const QByteArray& bytes, const QString& address,
                      const QString& validator, quint64 expectedSize);
    // Everything in the folder besides what the test put there.
    QStringList entries() const;

    // Status texts of the progress events of a binding, in order.
    QStringList statuses(TBSCB* binding = nullptr) const;
    HResult result(int index = 0) const;
    TBSCB* completed(int index = 0) const;

    QTemporaryDir appFolder;
    QString folder;                 // the download folder, with a trailing slash
    CurlUrlService service;
    FaultyFileSystem files;
    QTemporaryDir stateFolder;      // the user's state, apart from the program's folder
    SqliteUnfinishedDownloads records{stateFolder.filePath(QStringLiteral("downloads.db"))};
    SystemClock clock;
    std::unique_ptr<TIEDownload> component;
    std::vector<Progress> progress;
    std::vector<std::pair<TBSCB*, HResult>> completions;
    QStringList errorTexts;
    QStringList respondTexts;
};

QByteArray Sha256(const QByteArray& bytes);
// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringList& texts, std::ostream* out);
// Deterministic bytes that differ at every position.
QByteArray Pattern(qsizetype size, int seed = 1);
