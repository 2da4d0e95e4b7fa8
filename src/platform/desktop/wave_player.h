#pragma once

#include <QString>

// Plays wave files, one at a time, in the background.
class WavePlayer {
public:
    virtual ~WavePlayer() = default;

    // Starts playing the wave file at `path` once and returns at once; a
    // sound still playing stops. When `path` names no readable file, or the
    // file is no wave the player can decode, a short default sound plays
    // instead. Nothing is reported: playback problems are not errors.
    virtual void play(const QString& path) = 0;
    // The path of the last play(), empty before the first.
    virtual QString lastPath() const = 0;
};
