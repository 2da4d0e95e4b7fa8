#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include "platform/net/result_codes.h"

class DataStream;
class QWidget;
class UrlTransfer;

// Bind status codes reported through OnProgress (the URL service's numbering).
enum BindStatus : quint32 {
    BINDSTATUS_FINDINGRESOURCE = 1,
    BINDSTATUS_CONNECTING = 2,
    BINDSTATUS_REDIRECTING = 3,
    BINDSTATUS_BEGINDOWNLOADDATA = 4,
    BINDSTATUS_DOWNLOADINGDATA = 5,
    BINDSTATUS_ENDDOWNLOADDATA = 6,
    BINDSTATUS_SENDINGREQUEST = 11,
    BINDSTATUS_CONTENTDISPOSITIONATTACH = 26,
};

// Flags of OnDataAvailable.
constexpr quint32 BSCF_FIRSTDATANOTIFICATION = 0x1;
constexpr quint32 BSCF_INTERMEDIATEDATANOTIFICATION = 0x2;

// Bind flags of GetBindInfo (the URL service's BINDF numbering).
enum BindFlag : quint32 { BINDF_ASYNCHRONOUS = 0x1 };

// Request verbs of the bind information.
enum BindVerb : quint32 { BINDVERB_GET = 0, BINDVERB_POST = 1, BINDVERB_PUT = 2, BINDVERB_CUSTOM = 3 };

// What a callback tells the service about the request it wants.
struct BindInfo {
    quint32 bindFlags = 0;
    quint32 bindVerb = BINDVERB_GET;
    quint32 bindInfoFlags = 0;
    quint32 codePage = 0;
    QString extraInfo;
    QString customVerb;           // used when bindVerb is BINDVERB_CUSTOM
    QByteArray body;              // sent when bindVerb is not BINDVERB_GET
    QByteArray securityDescriptor;
    bool inheritHandle = false;
};

// The callbacks through which the URL service reports one bind. Every call
// comes from the UI event loop, never from inside the network code, so a
// callback may abort the transfer, release it or run a nested event loop
// (a modal dialog); the service then waits for that callback to return
// before it calls this callback again.
//
// Order of one bind: GetPriority, GetBindInfo and BeginningTransaction for
// the first request; OnProgress with BINDSTATUS_FINDINGRESOURCE and
// BINDSTATUS_REDIRECTING (new address) as they happen; Authenticate when a
// server asks for credentials and OnSecurityProblem when a certificate
// fails, both before OnStartBinding; OnStartBinding once the headers of the
// response are known; for a GET, GetBindInfo and BeginningTransaction once
// more (the service requests the resource again only when the answer
// changes the request); OnResponse for that request; OnProgress
// and OnDataAvailable per received block; OnStopBinding once at the end,
// with S_OK or the failure. A failure returned by any callback ends the bind
// with that result (E_ABORT when OnStartBinding refuses).
class BindStatusCallback {
public:
    [[nodiscard]] virtual HResult OnStartBinding(UrlTransfer* transfer) = 0;
    [[nodiscard]] virtual HResult GetPriority(int& priority) = 0;
    [[nodiscard]] virtual HResult OnProgress(quint64 progress, quint64 progressMax, quint32 statusCode,
                                             const QString& statusText) = 0;
    [[nodiscard]] virtual HResult OnStopBinding(HResult result, const QString& error) = 0;
    [[nodiscard]] virtual HResult GetBindInfo(quint32& bindFlags, BindInfo& info) = 0;
    // `size` counts every byte received for the response so far; the data
    // not read yet is waiting in `stream`.
    [[nodiscard]] virtual HResult OnDataAvailable(quint32 flags, quint64 size, DataStream& stream) = 0;

    // `additionalHeaders`: header lines separated by CR LF, added to the request.
    [[nodiscard]] virtual HResult BeginningTransaction(const QString& url, const QString& headers, quint32 reserved,
                                                       QString& additionalHeaders) = 0;
    [[nodiscard]] virtual HResult OnResponse(quint32 responseCode, const QString& responseHeaders,
                                             const QString& requestHeaders, QString& additionalRequestHeaders) = 0;

    // An empty user name gives no credentials.
    [[nodiscard]] virtual HResult Authenticate(QWidget*& window, QString& userName, QString& password) = 0;

    [[nodiscard]] virtual HResult GetWindow(const QUuid& reason, QWidget*& window) = 0;
    // S_OK waives the problem; any other answer ends the bind with
    // INET_E_SECURITY_PROBLEM.
    [[nodiscard]] virtual HResult OnSecurityProblem(quint32 problem) = 0;

protected:
    ~BindStatusCallback() = default;
};
