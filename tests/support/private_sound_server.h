#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A sound server of the tests' own: PulseAudio with one null sink on a
// private socket. Qt Multimedia plays through a PulseAudio server and, from
// Qt 6.5 on, finds no output device without one, so on a machine without a
// sound card every wave would count as unplayable; with this server the real
// player decodes and plays into the null sink, silently, on any machine, and
// never through the user's own server. Without a daemon that starts,
// started() is false and reason() says why.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;
    ~PrivateSoundServer();

    bool started() const { return m_reason.isEmpty(); }
    QString reason() const { return m_reason; }

    // The server of this test program, started at the first call and named
    // to the program's sound clients (PULSE_SERVER) before the first sound:
    // Qt connects once per program, so one server serves every test of it.
    // It ends with the application.
    static PrivateSoundServer& forThisProgram();
    // What a test that plays sound asserts before its first sound.
    static ::testing::AssertionResult readyForThisProgram();

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_reason;
};
