// What only the file store has: it keeps values across runs, refuses files
// it cannot use, survives a writer killed mid-write, and loses nothing when
// two processes write at once.
#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/storage/sqlite_database.h"
#include "platform/storage/sqlite_key_store.h"
#include "platform/storage/sqlite_statement.h"

namespace {

using Root = KeyStore::Root;
using Code = KeyStoreStatus::Code;

const QString Links = QStringLiteral("SOFTWARE\\Veltrane\\Links");

QStringList valueNames(KeyStore& store, const QString& path)
{
    QList<KeyStore::Value> values;
    EXPECT_TRUE(store.values(Root::LocalMachine, path, &values).isOk());
    QStringList names;
    for (const KeyStore::Value& value : values)
        names.append(value.name);
    return names;
}

TEST(SqliteKeyStore, ValuesAndTheirOrderSurviveReopening)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("veltrane/keys.db"));  // the folder is made
    {
        SqliteKeyStore store(path);
        ASSERT_TRUE(store.openError().isEmpty()) << store.openError().toStdString();
        for (const char* name : {"Новости", "Mail", "Погода"})
            ASSERT_TRUE(store.writeString(Root::LocalMachine, Links, name, "http://x/").isOk());
        ASSERT_TRUE(store.writeValue(Root::CurrentUser, QStringLiteral("Zones"), "n", quint32(4)).isOk());
        ASSERT_TRUE(store.writeString(Root::LocalMachine, Links, "MAIL", "http://mail/").isOk());
    }
    SqliteKeyStore store(path);
    EXPECT_EQ(valueNames(store, Links), (QStringList{"Новости", "Mail", "Погода"}));
    QString text;
    ASSERT_TRUE(store.readString(Root::LocalMachine, Links, "mail", &text).isOk());
    EXPECT_EQ(text, QStringLiteral("http://mail/"));
    KeyStore::Data number;
    ASSERT_TRUE(store.readValue(Root::CurrentUser, QStringLiteral("zones"), "N", &number).isOk());
    EXPECT_TRUE(number == KeyStore::Data(quint32(4)));
}

// Every call of an unusable store fails, none crashes.
void expectEveryCallFails(KeyStore& store)
{
    QStringList names;
    QList<KeyStore::Value> values;
    KeyStore::Data data;
    const std::function<KeyStoreStatus()> calls[] = {
        [&] { return store.createKey(Root::LocalMachine, Links); },
        [&] { return store.openKey(Root::LocalMachine, Links); },
        [&] { return store.openKey(Root::LocalMachine, QString()); },
        [&] { return store.deleteKey(Root::LocalMachine, Links); },
        [&] { return store.subkeyNames(Root::LocalMachine, QString(), &names); },
        [&] { return store.values(Root::LocalMachine, Links, &values); },
        [&] { return store.readValue(Root::LocalMachine, Links, "a", &data); },
        [&] { return store.writeString(Root::LocalMachine, Links, "a", "b"); },
        [&] { return store.deleteValue(Root::LocalMachine, Links, "a"); },
    };
    for (const auto& call : calls) {
        const KeyStoreStatus status = call();
        EXPECT_EQ(status.code(), Code::Failed);
        EXPECT_FALSE(status.message().isEmpty());
    }
}

TEST(SqliteKeyStore, AStoreThatCannotBeOpenedFailsEveryCall)
{
    QTemporaryDir folder;
    const QString aFolder = folder.filePath(QStringLiteral("folder"));
    const QString garbage = folder.filePath(QStringLiteral("garbage.db"));
    const QString plainFile = folder.filePath(QStringLiteral("plain"));
    const QString newer = folder.filePath(QStringLiteral("newer.db"));
    ASSERT_TRUE(QDir().mkpath(aFolder));
    for (const QString& file : {garbage, plainFile}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(4096, 'x'));
    }
    {
        SqliteDatabase database;
        ASSERT_TRUE(database.open(newer, 1000));
        ASSERT_TRUE(database.execute("PRAGMA user_version = 99"));
    }
    const QString paths[] = {aFolder, garbage, plainFile + QStringLiteral("/inside/keys.db"), newer};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        SqliteKeyStore store(path);
        EXPECT_FALSE(store.openError().isEmpty());
        expectEveryCallFails(store);
    }
    // The store of another format is left as it was.
    SqliteDatabase database;
    ASSERT_TRUE(database.open(newer, 1000));
    SqliteStatement version(database, "PRAGMA user_version");
    ASSERT_EQ(version.step(), SqliteStatement::Step::Row);
    EXPECT_EQ(version.columnInt(0), 99);
}

// The writers below are forked children of the test program. A child only
// uses SQLite and Qt's value types, which hold no locks of other threads,
// never opens a connection the parent has open, and leaves with _exit().

// Data of value `index`: its size and bytes differ from value to value, so a
// torn or misplaced write shows.
QByteArray crashData(int round, int index)
{
    const int size = 1 + (index * 7919 + round * 104729) % 65536;
    QByteArray data(size, char('a' + (index + round) % 26));
    data.prepend(QByteArray::number(round) + '-' + QByteArray::number(index) + ':');
    return data;
}

QString crashKey(int round, int index)
{
    return QStringLiteral("SOFTWARE\\Veltrane\\Crash\\%1\\%2").arg(round).arg(index);
}

// The body of a forked writer: writes round's values 0, 1, 2... each in a
// new key (two rows in one transaction), reporting each index on `progress`
// once committed, until it is killed. Never returns.
[[noreturn]] void writeUntilKilled(const QString& path, int round, int progress)
{
    SqliteKeyStore store(path);
    for (int index = 0;; ++index) {
        if (!store.writeValue(Root::LocalMachine, crashKey(round, index), "v", crashData(round, index)).isOk())
            _exit(1);
        if (write(progress, &index, sizeof index) != sizeof index)
            _exit(2);
    }
}

// Starts a writer, kills it with SIGKILL once it has committed `commits`
// values, and returns the last index it reported.
int killWriterAfter(const QString& path, int round, int commits)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        writeUntilKilled(path, round, pipeFds[1]);
    }
    close(pipeFds[1]);
    int last = -1;
    int index;
    int received = 0;
    while (read(pipeFds[0], &index, sizeof index) == sizeof index) {
        last = index;
        if (++received == commits)
            kill(child, SIGKILL);
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended by itself: " << status;
    return last;
}

TEST(SqliteKeyStore, AWriterKilledMidWriteLosesNoCommittedValueAndLeavesNoHalfOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("keys.db"));
    const int commits[] = {1, 40, 97, 250};
    int lastReported[std::size(commits)];
    for (int round = 0; round < int(std::size(commits)); ++round) {
        lastReported[round] = killWriterAfter(path, round, commits[round]);
        ASSERT_GE(lastReported[round], commits[round] - 1);
    }

    SqliteKeyStore store(path);
    ASSERT_TRUE(store.openError().isEmpty()) << store.openError().toStdString();
    for (int round = 0; round < int(std::size(commits)); ++round) {
        QStringList keys;
        ASSERT_TRUE(store.subkeyNames(Root::LocalMachine, QStringLiteral("SOFTWARE\\Veltrane\\Crash\\%1").arg(round),
                                      &keys).isOk());
        // Every reported value is there; at most one more was committed
        // before its report could be sent.
        const int present = int(keys.size());
        EXPECT_GE(present, lastReported[round] + 1) << "round " << round;
        EXPECT_LE(present, lastReported[round] + 2) << "round " << round;
        for (int index = 0; index < present; ++index) {
            KeyStore::Data data;
            ASSERT_TRUE(store.readValue(Root::LocalMachine, crashKey(round, index), "v", &data).isOk())
                << "round " << round << " index " << index;
            EXPECT_TRUE(data == KeyStore::Data(crashData(round, index))) << "round " << round << " index " << index;
        }
    }
    ASSERT_TRUE(store.writeString(Root::LocalMachine, Links, "after", "x").isOk());
}

// The body of a forked writer: waits for the start signal, writes `count`
// distinct values, and exits 0 when every write succeeded.
[[noreturn]] void writeValues(const QString& path, const QString& prefix, int count, int start)
{
    char go;
    if (read(start, &go, 1) < 0)
        _exit(3);
    SqliteKeyStore store(path);
    for (int i = 0; i < count; ++i) {
        const QString name = prefix + QString::number(i);
        const KeyStoreStatus status = store.writeString(Root::LocalMachine, Links, name, QStringLiteral("http://") + name);
        if (!status.isOk()) {
            fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(status.message()));
            _exit(1);
        }
    }
    _exit(0);
}

TEST(SqliteKeyStore, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int Count = 500;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("keys.db"));
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    const QString prefixes[] = {QStringLiteral("a"), QStringLiteral("б")};
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            close(gate[1]);
            writeValues(path, prefixes[i], Count, gate[0]);
        }
    }
    close(gate[0]);
    close(gate[1]);  // both start at once: their reads end together
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }

    SqliteKeyStore store(path);
    QList<KeyStore::Value> values;
    ASSERT_TRUE(store.values(Root::LocalMachine, Links, &values).isOk());
    ASSERT_EQ(values.size(), 2 * Count);
    int next[2] = {0, 0};
    for (const KeyStore::Value& value : values) {
        const int writer = value.name.startsWith(prefixes[0]) ? 0 : 1;
        // Each writer's values keep its order, however the two interleave.
        EXPECT_EQ(value.name, prefixes[writer] + QString::number(next[writer]++));
        EXPECT_TRUE(value.data == KeyStore::Data(QStringLiteral("http://") + value.name)) << qPrintable(value.name);
    }
}

} // namespace
