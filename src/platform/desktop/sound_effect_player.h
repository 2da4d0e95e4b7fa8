#pragma once

#include <memory>

#include <QObject>
#include <QTemporaryFile>

#include "platform/desktop/wave_player.h"

class QSoundEffect;

// Wave playback with Qt Multimedia. Files load in the background; the
// default sound is a beep kept in a temporary file. The audio system is
// started at the first cue, not at construction, so it costs start-up
// nothing. Without an audio device nothing is heard and nothing fails.
class SoundEffectPlayer : public QObject, public WavePlayer {
    Q_OBJECT
public:
    explicit SoundEffectPlayer(QObject* parent = nullptr);
    ~SoundEffectPlayer() override;

    void play(const QString& path) override;
    QString lastPath() const override { return m_lastPath; }

    // The default sound: a short beep as a 16-bit mono PCM wave file.
    static QByteArray defaultSound();

signals:
    // Playback of the last play() started, with the file or, when
    // `defaultSound` is true, with the default sound instead.
    void started(const QString& path, bool defaultSound);

private:
    void onStatusChanged();
    void playDefault();
    QSoundEffect& effect();
    QSoundEffect& defaultEffect();

    std::unique_ptr<QSoundEffect> m_effect;
    std::unique_ptr<QSoundEffect> m_default;
    QTemporaryFile m_defaultFile;
    QString m_lastPath;
    bool m_waiting = false;  // the last file is loading and has not started yet
};
