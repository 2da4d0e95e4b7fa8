#pragma once

#include <QList>

#include "platform/net/bind_status_callback.h"

// The browser's own callback, left in the bind context by a hand-over: it
// records the progress codes and stop results it is given and answers S_OK.
class BrowserCallback : public BindStatusCallback {
public:
    HResult OnStartBinding(UrlTransfer*) override { return S_OK; }
    HResult GetPriority(int&) override { return S_OK; }
    HResult OnProgress(quint64, quint64, quint32 code, const QString&) override
    {
        codes.append(code);
        return S_OK;
    }
    HResult OnStopBinding(HResult result, const QString&) override
    {
        stops.append(result);
        return S_OK;
    }
    HResult GetBindInfo(quint32&, BindInfo&) override { return S_OK; }
    HResult OnDataAvailable(quint32, quint64, DataStream&) override { return S_OK; }
    HResult BeginningTransaction(const QString&, const QString&, quint32, QString&) override { return S_OK; }
    HResult OnResponse(quint32, const QString&, const QString&, QString&) override { return S_OK; }
    HResult Authenticate(QWidget*&, QString&, QString&) override { return S_OK; }
    HResult GetWindow(const QUuid&, QWidget*&) override { return S_OK; }
    HResult OnSecurityProblem(quint32) override { return S_OK; }

    QList<quint32> codes;
    QList<HResult> stops;
};
