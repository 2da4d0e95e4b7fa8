#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/net/bind_status_callback.h"
#include "platform/net/moniker.h"

class BindContext;
class TargetFile;
class UrlService;
class UrlTransfer;

// One extra connection of a download job: a bind of its own on the URL
// service that asks for the bytes [first, end) of the resource with a Range
// and an If-Range on the first answer's validator, and writes them at their
// offsets of the download's file. Only an answer that is exactly that part
// of the same entity (AnswerCheck) reaches the file. It reports to its job
// only, never to the component; all on the UI thread.
//
// Made without a range (whole), it asks for the resource without one and
// writes it from byte 0: a download that starts over on one connection.
class RangeFetch : public QObject, public BindStatusCallback {
    Q_OBJECT
public:
    // What every request of the download carries.
    struct Request {
        Moniker moniker;             // the address that answered, and the page's session
        QStringList headerLines;     // "Name: value", without Range and If-Range
        QString userName;
        QString password;
        quint32 bindFlags = 0;
    };
    enum class Outcome {
        Done,         // every byte of the range is handed to the file
        Failed,       // the connection broke, or the file refused a write
        Refused,      // the server refused the split (416, 429, 503, an encoding, another offset)
        OtherEntity,  // the answer is another version of the resource (a 200, another validator or total)
    };
    struct Events {
        // `bytes` went to the file at `offset`; false: stop (cancelled).
        std::function<bool(RangeFetch&, quint64 offset, QByteArrayView bytes)> data;
        std::function<void(RangeFetch&, Outcome, HResult)> ended;
    };

    // `end` 0 with `whole`: the resource's end, as its answer says.
    RangeFetch(UrlService& service, const Request& request, TargetFile& file, quint64 first, quint64 end,
               const QString& validator, quint64 total, bool whole, Events events);
    ~RangeFetch() override;

    // Starts the bind; S_OK or why the service refused it.
    [[nodiscard]] HResult start();
    // Hands what it holds to the file and stops the bind; no event follows.
    void stop();
    quint64 first() const { return m_first; }
    // The next byte to write; the range is done when it reaches end().
    quint64 next() const { return m_next; }
    quint64 end() const { return m_end; }
    // The range ends earlier: the rest went to another connection.
    void shorten(quint64 end);
    // The strong validator and total of a whole answer.
    QString validator() const { return m_validator; }
    quint64 total() const { return m_total; }

    // BindStatusCallback
    [[nodiscard]] HResult OnStartBinding(UrlTransfer* transfer) override;
    [[nodiscard]] HResult GetPriority(int& priority) override;
    [[nodiscard]] HResult OnProgress(quint64 progress, quint64 progressMax, quint32 statusCode,
                                     const QString& statusText) override;
    [[nodiscard]] HResult OnStopBinding(HResult result, const QString& error) override;
    [[nodiscard]] HResult GetBindInfo(quint32& bindFlags, BindInfo& info) override;
    [[nodiscard]] HResult OnDataAvailable(quint32 flags, quint64 size, DataStream& stream) override;
    [[nodiscard]] HResult BeginningTransaction(const QString& url, const QString& headers, quint32 reserved,
                                               QString& additionalHeaders) override;
    [[nodiscard]] HResult OnResponse(quint32 responseCode, const QString& responseHeaders,
                                     const QString& requestHeaders, QString& additionalRequestHeaders) override;
    [[nodiscard]] HResult Authenticate(QWidget*& window, QString& userName, QString& password) override;
    [[nodiscard]] HResult GetWindow(const QUuid& reason, QWidget*& window) override;
    [[nodiscard]] HResult OnSecurityProblem(quint32 problem) override;

private:
    // Hands the buffer to the file; S_OK or the file's error.
    [[nodiscard]] HResult handOver();
    // Reports the end once and lets the transfer go.
    void finish(Outcome outcome, HResult result);

    UrlService& m_service;
    Request m_request;
    TargetFile& m_file;
    std::shared_ptr<BindContext> m_context;
    UrlTransfer* m_transfer = nullptr;
    quint64 m_first;
    quint64 m_next;
    quint64 m_end;
    QString m_validator;
    quint64 m_total;
    bool m_whole;
    Events m_events;
    QByteArray m_buffer;
    quint64 m_bufferAt = 0;  // the offset of the buffer's first byte
    quint64 m_askedFirst = 0;  // the range of the request sent
    quint64 m_askedLast = 0;
    bool m_ended = false;
};
