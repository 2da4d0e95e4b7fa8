#pragma once

#include <QString>

#include <set>

// The settings types of the download component and the numbers that the URL
// service reads from them.

enum class TDownloadMethod { dlStream, dlFile, dlBoth };

enum class TCodePageOption { Ansi, OEM, Mac, ThreadsAnsi, Symbol, UTF7, UTF8 };

enum class TBindVerbOption { Get, Post, Put, Custom };

// In flag order: each option's flag is 2 raised to its position.
enum class TBindInfoOption {
    Asynchronous,
    AsyncStorage,
    NoProgressiveRendering,
    OfflineOperation,
    GetNewestVersion,
    NoWriteCache,
    NeedFile,
    PullData,
    IgnoreSecurityProblem,
    Resynchronize,
    Hyperlink,
    No_UI,
    SilentOperation,
    Pragma_No_Cache,
    GetClassObject,
    Reserved_1,
    Free_Threaded,
    Direct_Read,
    Forms_Submit,
    GetFromCache_If_Net_Fail,
    FromUrlmon,
    Fwd_Back,
    Reserved_2,
    Reserved_3,
};
using TBindInfoOptions = std::set<TBindInfoOption>;

enum class TUrlEncodeOption { PostData, ExtraInfo };
using TUrlEncodeOptions = std::set<TUrlEncodeOption>;

struct TSecurity {
    bool InheritHandle = false;
    QString Descriptor;
};

// Bytes RangeBegin to RangeEnd; RangeEnd 0 is "to the end".
struct TRange {
    quint64 RangeBegin = 0;
    quint64 RangeEnd = 0;
};

// The proxy of every download; User and Password are given to the proxy only.
struct TProxySettings {
    bool AutoLoadProxy = false;
    int Port = 80;
    QString Server;
    QString User;
    QString Password;
};

// The BINDF flags of the options (the OR of their flags).
quint32 BindFlagsOf(const TBindInfoOptions& options);
// 0 GET, 1 POST, 2 PUT, 3 custom.
quint32 BindVerbOf(TBindVerbOption method);
// Ansi 0, OEM 1, Mac 2, ThreadsAnsi 3, Symbol 42, UTF7 65000, UTF8 65001.
quint32 CodePageNumberOf(TCodePageOption codePage);
