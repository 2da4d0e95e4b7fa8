/*
 * Holds one download's settings by value, so later changes to the component's own settings leave a
 * copy already taken untouched.
 */
#pragma once

#include <QString>
#include <QStringList>

class TIEDownload;

// The settings that a binding copies from its component when it starts.
struct TInfo {
    // A plain pointer: copying or destroying a TInfo does not affect the component's lifetime.
    TIEDownload* Owner = nullptr;
    QString Address;
    int TimeOut = 0;
    QString FileName;
    QString FileExt;
    QString DownloadFolder;
    QString PostData;
    QString PutFileName;
    QStringList AdditionalHeader;
    QString Password;
    QString UserName;
    QString CustomVerb;
    QString ExtraInfo;
    QString Descriptor;
    QString UserAgentText;
    quint64 RangeBegin = 0;
    quint64 RangeEnd = 0;
    bool InheritHandle = false;
    quint32 BindVerb = 0;
    quint32 BindFlags = 0;
    quint32 BindInfoFlags = 0;
    quint32 CodePageNumber = 0;
    bool OpenWhenDone = false;
    quint64 FileSize = 0;
    // Starts at -1 because 0 is already a valid index.
    int ItemIndex = -1;
};
