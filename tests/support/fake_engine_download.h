#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/net/engine_download.h"

// An engine download that a test drives: it writes the file, moves the
// counters and ends it; it records what the transfer asked of it.
class FakeEngineDownload : public EngineDownload {
    Q_OBJECT
public:
    State state() const override { return m_state; }
    qint64 receivedBytes() const override { return m_received; }
    qint64 totalBytes() const override { return m_total; }
    QString path() const override { return m_folder.filePath(QStringLiteral("download")); }
    QString errorText() const override { return m_state == State::Failed ? QStringLiteral("failed") : QString(); }
    void cancel() override
    {
        ++cancels;
        if (m_state == State::Running) {
            m_state = State::Failed;
            emit finished();
        }
    }
    void discard() override
    {
        ++discards;
        QFile::remove(path());
    }

    // The engine received `bytes` of `total` (-1: unknown).
    void receive(const QByteArray& bytes, qint64 total)
    {
        QFile file(path());
        if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "the fake engine download cannot write " << path().toStdString();
        m_received += bytes.size();
        m_total = total;
        emit progressed();
    }
    void finish(State state)
    {
        if (state == State::Finished)
            m_total = m_received;
        m_state = state;
        emit finished();
    }

    int cancels = 0;
    int discards = 0;

private:
    QTemporaryDir m_folder;
    State m_state = State::Running;
    qint64 m_received = 0;
    qint64 m_total = -1;
};
