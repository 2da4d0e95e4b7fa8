#pragma once

#include <QByteArray>
#include <QList>

#include "platform/net/bind_status_callback.h"
#include "platform/net/data_stream.h"
#include "platform/net/held_bytes.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/url_transfer.h"

// A transfer that a test drives itself: it hands a callback the bytes the
// test gives it, as the URL service does, and records Abort and Release. It
// has no response headers until the test gives them.
class ScriptedTransfer : public UrlTransfer, public DataStream {
public:
    // Adds `bytes` to what is waiting and calls OnDataAvailable with the
    // count received so far; returns the callback's answer.
    HResult deliver(BindStatusCallback& callback, const QByteArray& bytes)
    {
        m_held.append(bytes.constData(), bytes.size());
        m_received += quint64(bytes.size());
        const quint32 flags = m_received == quint64(bytes.size()) ? BSCF_FIRSTDATANOTIFICATION
                                                                   : BSCF_INTERMEDIATEDATANOTIFICATION;
        return callback.OnDataAvailable(flags, m_received, *this);
    }

    // The header lines of the response, status line first.
    void answer(const QList<QByteArray>& lines)
    {
        for (const QByteArray& line : lines)
            m_headers.addLine(line);
        m_answered = true;
    }

    void Abort() override { aborted = true; }
    void Release() override { released = true; }
    const HttpResponseHeaders* HttpInfo() const override { return m_answered ? &m_headers : nullptr; }

    qint64 Read(char* buffer, qint64 maximum) override { return m_held.read(buffer, maximum); }
    QByteArrayView Peek() const override { return m_held.unread(); }
    void Skip(qint64 count) override { m_held.skip(count); }

    bool aborted = false;
    bool released = false;

private:
    HttpResponseHeaders m_headers;
    bool m_answered = false;
    HeldBytes m_held;
    quint64 m_received = 0;
};
