/*
 * Stores each request with the file's state at that moment, so deleting the file later changes no
 * record.
 */
#include "support/recording_wave_player.h"

#include <QFileInfo>

void RecordingWavePlayer::play(const QString& path)
{
    const QFileInfo file(path);
    m_plays.append(Play{path, file.isFile() && file.isReadable()});
}

QStringList RecordingWavePlayer::paths() const
{
    QStringList paths;
    for (const Play& play : m_plays)
        paths.append(play.path);
    return paths;
}
