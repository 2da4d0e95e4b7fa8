// Wave playback with Qt Multimedia, on machines with or without a sound
// card (into the tests' own null sink): what starts, and the default sound
// itself.
#include <QFile>
#include <QSignalSpy>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "platform/desktop/sound_effect_player.h"
#include "support/private_sound_server.h"
#include "support/recording_wave_player.h"

namespace {

// The file is closed when the function returns, so a player opened afterwards reads all of it. A
// failed assertion leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Waits for the next start of `player`, unless one has been signalled already.
QList<QVariant> nextStart(QSignalSpy& spy)
{
    // Each start is taken out of the spy, so the next call gives the next one. After ten seconds
    // without a signal the list is empty, which callers catch by asserting two arguments before
    // they index it.
    if (spy.isEmpty())
        spy.wait(10000);
    return spy.isEmpty() ? QList<QVariant>() : spy.takeFirst();
}

TEST(SoundEffectPlayer, TheDefaultSoundIsAShortPcmWaveThatQtDecodes)
{
    ASSERT_TRUE(PrivateSoundServer::readyForThisProgram());
    const QByteArray wave = SoundEffectPlayer::defaultSound();
    // The reads at fixed offsets below need the whole 44 byte header and at least one byte after
    // it.
    ASSERT_GT(wave.size(), 44);
    const char* bytes = wave.constData();
    EXPECT_EQ(wave.left(4), QByteArray("RIFF"));
    // The RIFF size leaves out its own eight leading bytes: a file of 1044 bytes states 1036.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes + 4), quint32(wave.size() - 8));
    EXPECT_EQ(wave.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 20), 1);  // PCM
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 22), 1);  // mono
    const quint32 rate = qFromLittleEndian<quint32>(bytes + 24);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 34), 16);
    EXPECT_EQ(wave.mid(36, 4), QByteArray("data"));
    const quint32 dataSize = qFromLittleEndian<quint32>(bytes + 40);
    EXPECT_EQ(dataSize, quint32(wave.size() - 44));
    // One mono sample takes two bytes, so 8820 bytes at 22050 samples a second would last 0.2
    // seconds.
    const double seconds = double(dataSize) / 2 / rate;
    EXPECT_GT(seconds, 0.05);
    EXPECT_LT(seconds, 0.5);
    // Faded at both ends, audible in the middle.
    EXPECT_EQ(qFromLittleEndian<qint16>(bytes + 44), 0);
    EXPECT_LT(std::abs(qFromLittleEndian<qint16>(bytes + wave.size() - 2)), 200);
    int peak = 0;
    // The second byte of a sample must lie inside the data too, hence the test of at + 1. Widening
    // to int before abs keeps -32768 representable as 32768.
    for (qsizetype at = 44; at + 1 < wave.size(); at += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(bytes + at))));
    EXPECT_GT(peak, 5000);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("beep.wav"));
    writeFile(path, wave);
    QSoundEffect effect;
    QSignalSpy status(&effect, &QSoundEffect::statusChanged);
    effect.setSource(QUrl::fromLocalFile(path));
    // Loading goes on in the event loop, so the wait repeats while the status is still Loading. It
    // ends with any other status, or after ten seconds without a change.
    while (effect.status() == QSoundEffect::Loading && status.wait(10000)) {
    }
    EXPECT_EQ(effect.status(), QSoundEffect::Ready);
}

TEST(SoundEffectPlayer, PlaysTheFileOrTheDefaultSoundForWhatItCannotPlay)
{
    ASSERT_TRUE(PrivateSoundServer::readyForThisProgram());
    QTemporaryDir folder;
    const QString good = folder.filePath(QStringLiteral("Navigation.wav"));
    const QString broken = folder.filePath(QStringLiteral("Broken.wav"));
    writeFile(good, SoundEffectPlayer::defaultSound());
    writeFile(broken, QByteArray("RIFF but no wave inside"));
    const struct {
        QString path;
        bool defaultSound;
    } cases[] = {
        {good, false},
        {folder.filePath(QStringLiteral("Data/Sounds/Missing.wav")), true},
        {broken, true},
        {folder.path(), true},
        {QString(), true},
        {good, false},  // the same file again
    };
    // One player serves every case, so a failed file must not spoil the next one: the good file at
    // the end has to play as itself again.
    SoundEffectPlayer player;
    QSignalSpy started(&player, &SoundEffectPlayer::started);
    for (const auto& c : cases) {
        player.play(c.path);
        // The path is known as soon as play returns, and it is the one asked for even where the
        // default sound will stand in. The signal repeats that path and tells of the replacement
        // in its second argument.
        EXPECT_EQ(player.lastPath(), c.path);
        const QList<QVariant> start = nextStart(started);
        ASSERT_EQ(start.size(), 2) << c.path.toStdString();
        EXPECT_EQ(start[0].toString(), c.path);
        EXPECT_EQ(start[1].toBool(), c.defaultSound) << c.path.toStdString();
    }
}

TEST(SoundEffectPlayer, ANewSoundCutsOffTheOneBeforeIt)
{
    ASSERT_TRUE(PrivateSoundServer::readyForThisProgram());
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("Stop.wav"));
    const QString second = folder.filePath(QStringLiteral("Refresh.wav"));
    writeFile(first, SoundEffectPlayer::defaultSound());
    writeFile(second, SoundEffectPlayer::defaultSound());
    SoundEffectPlayer player;
    QSignalSpy started(&player, &SoundEffectPlayer::started);
    player.play(first);
    // The event loop does not run between the two calls, so the second request arrives before the
    // test has waited for any start.
    player.play(second);
    const QList<QVariant> start = nextStart(started);
    ASSERT_EQ(start.size(), 2);
    EXPECT_EQ(start[0].toString(), second);
    EXPECT_FALSE(start[1].toBool());
    EXPECT_TRUE(started.isEmpty()) << "the first sound started too";
    EXPECT_EQ(player.lastPath(), second);
}

TEST(RecordingWavePlayer, RecordsEveryPathInOrderWithWhetherItsFileExists)
{
    QTemporaryDir folder;
    const QString present = folder.filePath(QStringLiteral("Home.wav"));
    // One byte that is no wave will do, since the recorder is asked only whether the file exists.
    writeFile(present, QByteArray("x"));
    RecordingWavePlayer player;
    EXPECT_EQ(player.lastPath(), QString());
    for (const QString& path : {present, folder.filePath(QStringLiteral("Gone.wav")), folder.path(), present})
        player.play(path);
    const QList<RecordingWavePlayer::Play> plays = player.plays();
    ASSERT_EQ(plays.size(), 4);
    // The third path is a folder: it exists, but does not count as a file. The repeated first path
    // is recorded again, not merged.
    const bool exists[] = {true, false, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(plays[i].fileExists, exists[i]) << i;
    EXPECT_EQ(player.lastPath(), present);
}

} // namespace
