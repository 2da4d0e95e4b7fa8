/*
 * Wires a download component to a curl-backed service, a temporary folder and a SQLite record, and
 * turns its callbacks into plain vectors that a test can inspect. The constructor installs the
 * callbacks, and a test then starts a download and calls waitForCompletions, which spins the event
 * loop until enough results have arrived. After that, result, completed and statuses read what was
 * collected, while read and entries look at the folder itself. The free functions supply test
 * bytes, digests and readable failure output.
 */
#include "support/download_harness.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

DownloadHarness::DownloadHarness()
{
    // The trailing slash matters because path() simply appends the file name to folder.
    folder = QDir(appFolder.path()).filePath(QStringLiteral("files")) + QLatin1Char('/');
    QDir().mkpath(folder);
    component = std::make_unique<TIEDownload>(service, files, records, clock, appFolder.path());
    component->DownloadMethod = TDownloadMethod::dlFile;
    component->DownloadDir = folder;
    component->setAdditionalHeader({});
    // The callbacks capture this, so the harness has to stay at one address while the component
    // can still raise events.
    component->OnProgress = [this](TBSCB* sender, quint64 ulProgress, quint64 ulProgressMax, quint32 code,
                                   const QString& statusText, const QString& downloaded, const QString&,
                                   const QString& speed, const QString& remaining, const QString& status) {
        progress.push_back({sender, ulProgress, ulProgressMax, code, statusText, downloaded, speed, remaining,
                            status});
    };
    component->OnComplete = [this](TBSCB* sender, QIODevice*, HResult result) {
        completions.emplace_back(sender, result);
    };
    component->OnErrorText = [this](TBSCB*, const QString& text) { errorTexts.append(text); };
    component->OnRespondText = [this](TBSCB*, const QString& text) { respondTexts.append(text); };
}

// The count is cumulative over the harness's life: after one finished download, waiting for a
// second means passing 2, not 1.
bool DownloadHarness::waitForCompletions(int count)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(20000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (int(completions.size()) >= count)
            loop.quit();
    });
    poll.start(1);
    // Skips the loop when the results are already in. The final comparison, not the reason the
    // loop ended, decides the answer, so a completion arriving just as the guard fires still
    // counts.
    if (int(completions.size()) < count)
        loop.exec();
    return int(completions.size()) >= count;
}

QString DownloadHarness::path(const QString& name) const
{
    return folder + name;
}

QByteArray DownloadHarness::read(const QString& name) const
{
    QFile file(path(name));
    // A file that can't be opened reads as empty, just like an existing empty file; use entries()
    // to tell them apart.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void DownloadHarness::write(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void DownloadHarness::plantPartial(const QString& name, const QByteArray& bytes, const QString& address,
                                   const QString& validator, quint64 expectedSize)
{
    // The file must exist before linkStatus runs, since the record stores the device and inode of
    // this very file along with its address, validator and expected size.
    write(name, bytes);
    FileSystem::Status status;
    files.linkStatus(QFile::encodeName(path(name)), status);
    EXPECT_TRUE(records.put({path(name), address, QString(), validator, expectedSize, status.identity.device,
                             status.identity.inode, QString()}));
}

QStringList DownloadHarness::entries() const
{
    // Hidden and System bring in dot files and broken links too, so leftovers show up; sorting by
    // name keeps comparisons stable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QStringList DownloadHarness::statuses(TBSCB* binding) const
{
    QStringList texts;
    for (const Progress& event : progress) {
        if (!binding || event.binding == binding)
            texts.append(event.status);
    }
    return texts;
}

// S_FALSE stands for a download that hasn't completed yet; index counts completions from 0 in
// order of arrival.
HResult DownloadHarness::result(int index) const
{
    return index < int(completions.size()) ? completions[size_t(index)].second : S_FALSE;
}

TBSCB* DownloadHarness::completed(int index) const
{
    return index < int(completions.size()) ? completions[size_t(index)].first : nullptr;
}

QByteArray Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray Pattern(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The same seed and size give the same bytes, as unsigned arithmetic wraps modulo 2^32. Seed 0
    // starts the state at 1, the first step makes it 1015568748, and its top byte is 60.
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat after short periods.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// GoogleTest finds these overloads by argument-dependent lookup, so they must stay in the global
// namespace, where QString lives.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '{' << texts.join(QStringLiteral(", ")).toStdString() << '}';
}
