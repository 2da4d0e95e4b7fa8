#pragma once

#include <QList>

#include "platform/desktop/wave_player.h"

// A wave player that plays nothing and records every request in order,
// with whether the real player would fall back to its default sound
// because the file is missing or unreadable (it does not look inside).
class RecordingWavePlayer : public WavePlayer {
public:
    struct Play {
        QString path;
        bool fileExists;
    };

    void play(const QString& path) override;
    QString lastPath() const override { return m_plays.isEmpty() ? QString() : m_plays.last().path; }

    QList<Play> plays() const { return m_plays; }
    QStringList paths() const;

private:
    QList<Play> m_plays;
};
