// A process killed (SIGKILL) in the middle of saving an INI file or the key
// store leaves the old file or the new one: never a mix, never a cut-off or
// empty file. The saving process is a helper (soak_save_writer) that saves
// one generation after the other and reports each finished save; it is
// killed at random moments (seeded, printed) and the file is checked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <random>

#include "platform/storage/ini_file.h"
#include "platform/storage/sqlite_key_store.h"
#include "saved_generation.h"

namespace {

constexpr int Rounds = 60;
// A line that the program does not own, which every save must keep.
const QByteArray ForeignLine = "; written by hand\r\n";

std::optional<int> SavedGeneration(SavedKind kind, const QString& path)
{
    if (kind == SavedKind::KeyStore) {
        SqliteKeyStore store(path);
        return StoreGeneration(store);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.readAll().contains(ForeignLine))
        return std::nullopt;
    IniFile ini(path);
    return IniGeneration(ini, kind);
}

void SaveFirstGeneration(SavedKind kind, const QString& path)
{
    if (kind == SavedKind::KeyStore) {
        SqliteKeyStore store(path);
        ASSERT_TRUE(WriteStoreGeneration(store, 0));
        return;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ForeignLine);
    file.close();
    IniFile ini(path);
    WriteIniGeneration(ini, kind, 0);
    ASSERT_TRUE(ini.save());
}

// The last generation in the writer's report, or `fallback` when it reported none.
int LastReported(const QByteArray& output, int fallback)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    bool ok = false;
    const int last = lines.isEmpty() ? 0 : lines.last().toInt(&ok);
    return ok ? last : fallback;
}

class SaveKill : public testing::TestWithParam<SavedKind> {};

} // namespace

TEST_P(SaveKill, LeavesTheOldOrTheNewFile)
{
    const SavedKind kind = GetParam();
    const std::random_device::result_type seed = std::random_device{}();
    std::printf("[ SOAK     ] %s: seed %u, %d kills\n", qPrintable(SavedKindName(kind)), seed, Rounds);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 20000);

    QTemporaryDir folder;
    const QString path = folder.filePath(SavedKindName(kind));
    SaveFirstGeneration(kind, path);
    const QString writer = qEnvironmentVariable("VELTRANE_BINARY_DIR", QStringLiteral(".")) + "/soak_save_writer";
    int saved = 0;
    int oldKept = 0;  // kills after which the file was the last reported save
    for (int round = 0; round < Rounds; ++round) {
        QProcess process;
        process.start(writer, {SavedKindName(kind), path, QString::number(saved + 1)});
        ASSERT_TRUE(process.waitForStarted(10000)) << qPrintable(process.errorString());
        // Killed only once it is saving: after its first report.
        ASSERT_TRUE(process.waitForReadyRead(30000)) << process.readAllStandardError().toStdString();
        QByteArray output = process.readAllStandardOutput();
        QThread::usleep(unsigned(delayUs(random)));
        process.kill();
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit) << process.readAllStandardError().toStdString();
        output += process.readAllStandardOutput();
        const int reported = LastReported(output, saved);
        const std::optional<int> found = SavedGeneration(kind, path);
        ASSERT_TRUE(found.has_value()) << "round " << round << ": a mixed, cut-off or empty file after generation "
                                       << reported;
        // The last reported save, or the one under way when the kill came.
        ASSERT_TRUE(*found == reported || *found == reported + 1)
            << "round " << round << ": generation " << *found << ", reported " << reported;
        oldKept += *found == reported ? 1 : 0;
        saved = *found;
    }
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(SavedKindName(kind));
    // A save names its file only between writing it and moving it into
    // place, so a kill leaves one behind only when it falls just there.
    std::printf("[ SOAK     ] %s: generation %d at the end; %d kills found the last reported save, %d the one "
                "under way; other files left in the folder: %lld\n",
                qPrintable(SavedKindName(kind)), saved, oldKept, Rounds - oldKept, qlonglong(left.size()));
}

INSTANTIATE_TEST_SUITE_P(Files, SaveKill,
                         testing::Values(SavedKind::IniAnsi, SavedKind::IniUtf8, SavedKind::KeyStore),
                         [](const auto& info) {
                             return QString(SavedKindName(info.param)).remove(QLatin1Char('.')).toStdString();
                         });
