/*
 * Plays a wave file, or a generated beep when the file cannot be used. play() only begins loading
 * and sets m_waiting; the effect's status change then leads to onStatusChanged(), which starts the
 * file or falls back to playDefault(). Both effects are created at first use, and started() tells
 * which of the two sounds was chosen.
 */
#include "platform/desktop/sound_effect_player.h"

#include <cmath>
#include <numbers>

#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QtEndian>

namespace {

constexpr int SampleRate = 22050;
constexpr double ToneHz = 880;
constexpr int DurationMs = 150;
constexpr int FadeMs = 10;
// 35 percent of the 16-bit peak, about 11468, so samples cannot overflow.
constexpr double Amplitude = 0.35 * 32767;

void appendLittleEndian32(QByteArray& bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

void appendLittleEndian16(QByteArray& bytes, quint16 value)
{
    char buffer[2];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 2);
}

} // namespace

SoundEffectPlayer::SoundEffectPlayer(QObject* parent)
    : QObject(parent),
      m_defaultFile(QDir(QDir::tempPath()).filePath(QStringLiteral("veltrane-beep-XXXXXX.wav")))
{
}

SoundEffectPlayer::~SoundEffectPlayer() = default;

QSoundEffect& SoundEffectPlayer::effect()
{
    if (!m_effect) {
        m_effect = std::make_unique<QSoundEffect>();
        // Only the file's effect is connected; the default effect's status changes never reach
        // onStatusChanged().
        connect(m_effect.get(), &QSoundEffect::statusChanged, this, &SoundEffectPlayer::onStatusChanged);
    }
    return *m_effect;
}

QSoundEffect& SoundEffectPlayer::defaultEffect()
{
    if (!m_default) {
        // The file is written once, at first use. It is flushed because the effect reads it by
        // name and would miss bytes still in the buffer. The member keeps the temporary file in
        // existence as long as the player.
        m_default = std::make_unique<QSoundEffect>();
        // Without the file there is no default sound, which is no error either.
        if (m_defaultFile.open() && m_defaultFile.write(defaultSound()) == defaultSound().size()
            && m_defaultFile.flush())
            m_default->setSource(QUrl::fromLocalFile(m_defaultFile.fileName()));
    }
    return *m_default;
}

void SoundEffectPlayer::play(const QString& path)
{
    m_lastPath = path;
    // Cleared before stopping and before the source is emptied, so that status changes from the
    // previous file are not taken for the new one.
    m_waiting = false;
    effect().stop();
    defaultEffect().stop();
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        playDefault();
        return;
    }
    // Loading anew each time picks up a file that changed since.
    effect().setSource(QUrl());
    // Set before the source, since the status may already change within setSource().
    m_waiting = true;
    effect().setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
}

void SoundEffectPlayer::onStatusChanged()
{
    if (!m_waiting)
        return;
    if (effect().status() == QSoundEffect::Ready) {
        // Cleared first, so that a later status change cannot start the same file again.
        m_waiting = false;
        effect().play();
        emit started(m_lastPath, false);
    } else if (effect().status() == QSoundEffect::Error) {
        playDefault();
    }
}

void SoundEffectPlayer::playDefault()
{
    m_waiting = false;
    // Silent when the beep file could not be made; started() is emitted all the same.
    defaultEffect().play();
    emit started(m_lastPath, true);
}

QByteArray SoundEffectPlayer::defaultSound()
{
    // 22050 * 150 / 1000 gives 3307 samples, rounded down, and the fade 220; the data is 6614
    // bytes.
    const int samples = SampleRate * DurationMs / 1000;
    const int fade = SampleRate * FadeMs / 1000;
    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int i = 0; i < samples; ++i) {
        // Fading in and out keeps the speaker from clicking.
        const double envelope = std::min({1.0, double(i) / fade, double(samples - 1 - i) / fade});
        const double value = Amplitude * envelope * std::sin(2 * std::numbers::pi * ToneHz * i / SampleRate);
        // The cast to unsigned keeps the two's complement bits of negative samples, as 16-bit PCM
        // wants them.
        appendLittleEndian16(pcm, quint16(qint16(std::lround(value))));
    }
    QByteArray wave("RIFF");
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, so 6614 data
    // bytes give 6650.
    appendLittleEndian32(wave, quint32(36 + pcm.size()));
    wave.append("WAVEfmt ");
    appendLittleEndian32(wave, 16);  // format chunk size
    appendLittleEndian16(wave, 1);   // PCM
    appendLittleEndian16(wave, 1);   // mono
    appendLittleEndian32(wave, SampleRate);
    appendLittleEndian32(wave, SampleRate * 2);  // bytes per second
    appendLittleEndian16(wave, 2);               // bytes per frame
    appendLittleEndian16(wave, 16);              // bits per sample
    wave.append("data");
    appendLittleEndian32(wave, quint32(pcm.size()));
    return wave + pcm;
}
