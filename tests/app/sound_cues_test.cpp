// The sound cues: the files that the build writes next to the executable,
// and PlayCue with the recording and the real wave player.
#include <functional>
#include <memory>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "platform/desktop/sound_effect_player.h"
#include "settings/options_dialog.h"
#include "support/fake_platform.h"
#include "support/private_sound_server.h"

namespace {

// The number of distinct digests must equal the length of this list, so a name added twice, or a
// cue with the samples of another, fails the first test.
const QStringList CueNames = {"Navigation.wav", "Stop.wav",     "Refresh.wav",  "Home.wav",     "Search.wav",
                              "NewWindow.wav",  "Complete.wav", "Close.wav",    "Complete3.wav"};

// The folder of the built executable, where the build puts Data/Sounds.
QString binaryFolder()
{
    return qEnvironmentVariable("VELTRANE_BINARY_DIR");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Header fields are read at fixed offsets, then length, loudness and ends are measured straight
// from the samples. That works only for a 44-byte header followed by nothing but 16-bit mono
// samples, a layout the test checks on the way.
TEST(SoundFiles, TheNineCuesAreShortDistinctPcmWavesNextToTheExecutable)
{
    ASSERT_FALSE(binaryFolder().isEmpty());
    QSet<QByteArray> digests;
    for (const QString& name : CueNames) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray wave = readFile(binaryFolder() + QStringLiteral("/Data/Sounds/") + name);
        // A fatal check, because the header reads below reach byte 43 without a size check of
        // their own.
        ASSERT_GT(wave.size(), 44);
        const char* bytes = wave.constData();
        EXPECT_EQ(wave.left(4), QByteArray("RIFF"));
        EXPECT_EQ(wave.mid(8, 8), QByteArray("WAVEfmt "));
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 20), 1);   // PCM
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 22), 1);   // mono
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 34), 16);  // bits per sample
        // "data" at byte 36 means a format chunk of 16 bytes with no other chunk after it, so the
        // samples start at 44.
        EXPECT_EQ(wave.mid(36, 4), QByteArray("data"));
        const quint32 rate = qFromLittleEndian<quint32>(bytes + 24);
        const quint32 dataSize = qFromLittleEndian<quint32>(bytes + 40);
        ASSERT_EQ(dataSize, quint32(wave.size() - 44));
        // Two bytes a sample and one channel: 22050 bytes at 22050 Hz give 11025 samples, or 0.5
        // seconds.
        const double seconds = double(dataSize) / 2 / rate;
        EXPECT_GT(seconds, 0.04);
        EXPECT_LT(seconds, 0.7);
        // Audible, never clipped, and silent at both ends so that nothing clicks.
        int peak = 0;
        // The bound keeps the second byte of each sample inside the file, and the widening to int
        // lets the lowest sample, -32768, have an absolute value of 32768.
        for (qsizetype at = 44; at + 1 < wave.size(); at += 2)
            peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(bytes + at))));
        EXPECT_GT(peak, 3000);
        EXPECT_LT(peak, 32000);
        EXPECT_LT(std::abs(qFromLittleEndian<qint16>(bytes + 44)), 100);
        EXPECT_LT(std::abs(qFromLittleEndian<qint16>(bytes + wave.size() - 2)), 100);
        // Only the samples are hashed, so two cues with the same sound count as one even if their
        // headers differ.
        digests.insert(QCryptographicHash::hash(wave.mid(44), QCryptographicHash::Sha256));
    }
    EXPECT_EQ(digests.size(), CueNames.size());
}

TEST(SoundFiles, EveryCueIsPlayedAsItselfNotAsTheDefaultSound)
{
    ASSERT_TRUE(PrivateSoundServer::readyForThisProgram());
    SoundEffectPlayer player;
    QSignalSpy started(&player, &SoundEffectPlayer::started);
    for (const QString& name : CueNames) {
        const QString path = binaryFolder() + QStringLiteral("/Data/Sounds/") + name;
        player.play(path);
        // QSignalSpy::wait waits for the next signal, so it is called only when started has not
        // already come during play; otherwise it would sit out the ten seconds.
        if (started.isEmpty())
            started.wait(10000);
        ASSERT_EQ(started.size(), 1) << name.toStdString();
        // Taking the signal out empties the spy, so the count of one in the next round belongs to
        // the next cue alone.
        const QList<QVariant> start = started.takeFirst();
        EXPECT_EQ(start.at(0).toString(), path);
        // The second argument tells whether the default sound was played in place of the file.
        EXPECT_FALSE(start.at(1).toBool()) << name.toStdString();
    }
}

class PlayCueTest : public ::testing::Test {
protected:
    // home is both the folder of Settings.ini and the one under which the cues are looked for. The
    // settings are seeded before App is built, and their start action opens an empty tab, so
    // view() has a page from the beginning.
    void start(const QString& home, WavePlayer& wave)
    {
        fake.inis.seed(home + QStringLiteral("/Settings.ini"),
                       {{"Settings", "ActionOnStart", "Создать пустую вкладку"}});
        AppPaths paths;
        paths.home = home;
        platform = std::make_unique<Platform>(fake.with({.wave = &wave}));
        app = std::make_unique<App>(*platform, paths, QStringList{QStringLiteral("veltrane")});
        app->show();
    }
    TForm1& form() { return app->mainWindow(); }
    // The cast holds because the fake platform supplies the views; with no page open the result is
    // null.
    FakeBrowserView* view() { return static_cast<FakeBrowserView*>(form().activeView()); }

    FakePlatform fake;
    std::unique_ptr<Platform> platform;
    std::unique_ptr<App> app;
};

// The moments of the main window that play a cue, each with its file.
struct Moment {
    const char* name;
    const char* cue;
    std::function<void(App&, FakeBrowserView*)> act;
};

// Built at the first call and then shared by the tests. The entries run one after another on the
// same app, so each plays one cue and puts back the switches it touched.
const std::vector<Moment>& moments()
{
    static const std::vector<Moment> all = {
        {"blocked pop-up", "NewWindow.wav",
         [](App& app, FakeBrowserView* view) {
             app.mainWindow().tbBlock->setChecked(true);
             bool cancel = false;
             view->raiseNewWindow(false, &cancel);
             app.mainWindow().tbBlock->setChecked(false);
         }},
        {"opened pop-up", "NewWindow.wav",
         [](App&, FakeBrowserView* view) {
             bool cancel = false;
             view->raiseNewWindow(true, &cancel);
         }},
        {"load ended", "Complete.wav", [](App&, FakeBrowserView* view) { view->raiseDownloadComplete(); }},
        {"page closed", "Close.wav", [](App& app, FakeBrowserView*) { app.mainWindow().Close1Click(); }},
        {"back", "Navigation.wav", [](App& app, FakeBrowserView*) { app.mainWindow().Back1Click(); }},
        {"forward", "Navigation.wav", [](App& app, FakeBrowserView*) { app.mainWindow().forward1Click(); }},
        {"stop", "Stop.wav", [](App& app, FakeBrowserView*) { app.mainWindow().stop1Click(); }},
        {"refresh", "Refresh.wav", [](App& app, FakeBrowserView*) { app.mainWindow().refresh1Click(); }},
        {"home", "Home.wav", [](App& app, FakeBrowserView*) { app.mainWindow().Home1Click(); }},
        {"search", "Search.wav", [](App& app, FakeBrowserView*) { app.mainWindow().TBSearchClick(); }},
        {"search without an engine", "Search.wav",
         [](App& app, FakeBrowserView* view) {
             // The engine buttons are exclusive: the chosen one is cleared as
             // loading a file that chooses none clears it.
             QRadioButton* chosen = app.options().RadioButton1;
             // Qt does not let the checked button of an exclusive group be unchecked, so
             // exclusivity goes off first and comes back only after the button is checked again.
             chosen->setAutoExclusive(false);
             chosen->setChecked(false);
             // The cue is played even though nothing is searched for: the navigations must stay
             // the same while the callers still expect one cue.
             const qsizetype navigations = view->navigations().size();
             app.mainWindow().TBSearchClick();
             EXPECT_EQ(view->navigations().size(), navigations) << "searched without an engine";
             chosen->setChecked(true);
             chosen->setAutoExclusive(true);
         }},
        // The download manager plays its cue through PlayCue (App wires it).
        {"download ended", "Complete3.wav",
         [](App& app, FakeBrowserView*) { app.mainWindow().PlayCue(QStringLiteral("Complete3.wav")); }},
    };
    return all;
}

TEST_F(PlayCueTest, EachMomentPlaysItsFileFromDataSoundsNextToTheExecutable)
{
    start(binaryFolder(), fake.wave);
    for (const Moment& moment : moments()) {
        SCOPED_TRACE(moment.name);
        const qsizetype before = fake.wave.plays().size();
        moment.act(*app, view());
        ASSERT_EQ(fake.wave.plays().size(), before + 1);
        const RecordingWavePlayer::Play play = fake.wave.plays().last();
        EXPECT_EQ(play.path, binaryFolder() + QStringLiteral("/Data/Sounds/") + QString::fromLatin1(moment.cue));
        EXPECT_TRUE(play.fileExists);
        // Closing the page leaves no active view, which entries after it need. A cue played by
        // opening the new page is not counted, because the count is taken afresh in each round.
        if (form().pageCount() == 0)
            form().New1Click();
    }
}

TEST_F(PlayCueTest, TheSwitchIsReadAtEveryCue)
{
    start(binaryFolder(), fake.wave);
    QCheckBox* sounds = app->options().CheckBox15;
    // Off, on and off again on one running app shows that a change takes effect in both directions
    // without a restart.
    for (const bool on : {false, true, false}) {
        sounds->setChecked(on);
        for (const Moment& moment : moments()) {
            SCOPED_TRACE(moment.name);
            const qsizetype before = fake.wave.plays().size();
            moment.act(*app, view());
            EXPECT_EQ(fake.wave.plays().size(), before + (on ? 1 : 0));
            if (form().pageCount() == 0)
                form().New1Click();
        }
    }
}

TEST_F(PlayCueTest, WithoutTheSoundsFolderEveryCueGivesTheDefaultSound)
{
    ASSERT_TRUE(PrivateSoundServer::readyForThisProgram());
    // An empty temporary folder as home has no Data/Sounds, so no cue finds its file.
    QTemporaryDir home;
    SoundEffectPlayer player;
    QSignalSpy started(&player, &SoundEffectPlayer::started);
    start(home.path(), player);
    for (const Moment& moment : moments()) {
        SCOPED_TRACE(moment.name);
        started.clear();
        moment.act(*app, view());
        if (started.isEmpty())
            started.wait(10000);
        ASSERT_EQ(started.size(), 1);
        // The signal still carries the path that was asked for, and only its second argument shows
        // that the default sound took its place.
        EXPECT_EQ(started.first().at(0).toString(),
                  home.path() + QStringLiteral("/Data/Sounds/") + QString::fromLatin1(moment.cue));
        EXPECT_TRUE(started.first().at(1).toBool());
        if (form().pageCount() == 0)
            form().New1Click();
    }
}

TEST_F(PlayCueTest, ANewCueCutsOffTheOneStillStarting)
{
    ASSERT_TRUE(PrivateSoundServer::readyForThisProgram());
    SoundEffectPlayer player;
    QSignalSpy started(&player, &SoundEffectPlayer::started);
    start(binaryFolder(), player);
    // No events are processed between the two calls, so the first cue is still starting when the
    // second replaces it.
    form().PlayCue(QStringLiteral("Complete3.wav"));
    form().PlayCue(QStringLiteral("Close.wav"));
    ASSERT_TRUE(started.wait(10000));
    EXPECT_EQ(started.first().at(0).toString(), binaryFolder() + QStringLiteral("/Data/Sounds/Close.wav"));
    EXPECT_FALSE(started.first().at(1).toBool());
    // Gives a late signal of the first cue the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(started.size(), 1) << "the cut-off cue started too";
}

} // namespace
