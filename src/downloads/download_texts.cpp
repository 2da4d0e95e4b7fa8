/*
 * Turns the codes and figures of a download into texts for the user. Codes are looked up in
 * constant tables, by search where the numbers have gaps and by index where they run on from 0. A
 * code outside its table gives a text that carries the number and, for a failure code that holds
 * an errno, the system's message as well. The other functions format a byte count and cut a file
 * name out of an address. Nothing is kept between calls.
 */
#include "downloads/download_texts.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The code is 64 bits wide so that HTTP numbers and failure codes can share one row type and one
// search.
struct CodeText {
    qint64 code;
    const char16_t* text;
};

template <std::size_t N>
const char16_t* findText(const CodeText (&table)[N], qint64 code)
{
    // The scan stops at the first match, so rows need no order, but of two rows with the same code
    // the later one would never be found. A code without a row gives null, which callers test
    // before they build a string.
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [code](const CodeText& entry) { return entry.code == code; });
    return it == std::end(table) ? nullptr : it->text;
}

// An HResult written in hexadecimal, as the tables list them.
constexpr qint64 hr(std::uint32_t code) { return static_cast<HResult>(code); }

// The numbers have gaps, hence pairs instead of an index: 206 finds "Partial Content", while 306
// has no row and falls through to the "Unknown Response" text.
constexpr CodeText HttpStatusTexts[] = {
    {0, u"OK"},
    {100, u"Continue"},
    {101, u"Switching Protocols"},
    {200, u"OK"},
    {201, u"Created"},
    {202, u"Accepted"},
    {203, u"Non-Authoritative Information"},
    {204, u"No Content"},
    {205, u"Reset Content"},
    {206, u"Partial Content"},
    {300, u"Multiple Choices"},
    {301, u"Moved Permanently"},
    {302, u"Moved Temporarily"},
    {303, u"See Other"},
    {304, u"Not Modified"},
    {305, u"Use Proxy"},
    {400, u"Bad Request"},
    {401, u"Unauthorized"},
    {402, u"Payment Required"},
    {403, u"Forbidden"},
    {404, u"Не найдено"},
    {405, u"Method Not Allowed"},
    {406, u"None Acceptable"},
    {407, u"Proxy Authentication Required"},
    {408, u"Request Timeout"},
    {409, u"Conflict"},
    {410, u"Gone"},
    {411, u"Length Required"},
    {412, u"Precondition Failed"},
    {413, u"Request Entity Too Large"},
    {414, u"Request-URI Too Long"},
    {415, u"Unsupported Media Type"},
    {416, u"Requested Range Not Satisfiable"},
    {417, u"Expectation Failed"},
    {500, u"Internal Server Error"},
    {501, u"Not Implemented"},
    {502, u"Bad Gateway"},
    {503, u"Service Unavailable"},
    {504, u"Gateway Timeout"},
    {505, u"HTTP Version Not Supported"},
};

// Indexed by the bind status code.
constexpr const char16_t* BindStatusTexts[] = {
    u"OK",
    u"Поиск ресурса...",
    u"Соединение...",
    u"Server redirecting client...",
    u"Beginning to download data...",
    u"Скачивание данных...",
    u"Ending data download...",
    u"Beginning to download components...",
    u"Установка компонентов...",
    u"Ending component download...",
    u"Using cached copy...",
    u"Sending request...",
    u"CLSID available...",
    u"MIME type available...",
    u"Cache file name available...",
    u"Synchronous operation has started...",
    u"Ending synchronous operation...",
    u"Beginning to upload data...",
    u"Uploading data...",
    u"Ending data upload...",
    u"Protocol handler CLSID is available...",
    u"Encoding data...",
    u"Verified MIME type is available...",
    u"Class install location is available...",
    u"Decoding data...",
    u"Pluggable MIME handler is being loaded...",
    u"Content-Disposition resource is an attachment...",
    u"New MIME type available for resource...",
    u"CLSID to return on BindToObject...",
    u"IUnknown interface has been released...",
    u"Connected directly to the pluggable protocol handler...",
    u"Raw MIME type...",
    u"Proxy server has been detected...",
    u"Valid types of range requests...",
};

// Keyed by the codes as the download texts have always listed them; most of
// them have names in result_codes.h.
constexpr CodeText ErrorTexts[] = {
    {0, u"OK"},
    {12037, u"SSL certificate date that was received from the server is bad. The certificate is "
            u"expired."},
    {12038, u"SSL certificate common name (host name field) is incorrect: the address names the "
            u"host files.example.org, but the certificate was issued for www.example.net."},
    {12039, u"The application is moving from a non-SSL to an SSL connection because of a "
            u"redirect."},
    {12040, u"The application is moving from an SSL to an non-SSL connection because of a "
            u"redirect."},
    {12041, u"The content is not entirely secure. Some of the content being viewed may have come "
            u"from unsecured servers."},
    {12042, u"The application is posting and attempting to change multiple lines of text on a "
            u"server that is not secure."},
    {12043, u"The application is posting data to a server that is not secure."},
    {12044, u"The server is requesting client authentication."},
    {12045, u"The function is unfamiliar with the Certificate Authority that generated the "
            u"server's certificate."},
    {12046, u"Client authorization is not set up on this computer."},
    {12054, u"The requested resource requires Fortezza authentication."},
    {12055, u"The SSL certificate contains errors."},
    {12057, u"SSL Certificate revision failed."},
    {12168, u"The redirection requires user confirmation."},
    {12170, u"SSL certificate was revoked."},
    {hr(0x80004004), u"Cancelled ..."},
    {hr(0x80030005), u"Unable to access the storage object."},
    {hr(0x800401E0),
     u"The operation was unable to connect to the storage, possibly because a network device "
     u"could not be connected to. For more information, see IMoniker::BindToObject."},
    {hr(0x800401E1),
     u"The operation could not be completed within the time limit specified by the bind "
     u"context's BIND_OPTS structure."},
    {hr(0x800401E4), u"Неправильно введен адрес"},
    {hr(0x800401E7),
     u"An intermediate object was found but it did not support an interface required for an "
     u"operation. For example, an item moniker returns this value if its container does not "
     u"support the IOleItemContainer interface."},
    {hr(0x800401ED),
     u"The object identified by the moniker does not have its own storage."},
    {hr(0x8007000E), u"There was insufficient memory ..."},
    {hr(0x80070057), u"One or more parameters are invalid."},
    {hr(0x800BFD18), u"Permission to download is declined."},
    {hr(0x800BFE18), u"Result is dispatched."},
    {hr(0x800BFF18),
     u"Cannot replace a protected System File Protection (SFP) file."},
    {hr(0x800C0002), u"The URL could not be parsed."},
    {hr(0x800C0003), u"No Internet session was established."},
    {hr(0x800C0004), u"The attempt to connect to the Internet has failed."},
    {hr(0x800C0005), u"The server or proxy was not found."},
    {hr(0x800C0006), u"Объект не найден."},
    {hr(0x800C0007),
     u"An Internet connection was established, but the data cannot be retrieved."},
    {hr(0x800C0008), u"The download has failed (the connection was interrupted)."},
    {hr(0x800C0009), u"Authentication is needed to access the object."},
    {hr(0x800C000A), u"The object is not in one of the acceptable MIME types."},
    {hr(0x800C000B), u"The Internet connection has timed out."},
    {hr(0x800C000C), u"The request was invalid."},
    {hr(0x800C000D),
     u"The protocol is not known and no pluggable protocols have been entered that match."},
    {hr(0x800C000E), u"A security problem was encountered."},
    {hr(0x800C000F), u"The object could not be loaded."},
    {hr(0x800C0010), u"CoCreateInstance failed."},
    {hr(0x800C0011), u"Use the default action."},
    {hr(0x800C0013), u"The requested option is unknown."},
    {hr(0x800C0014), u"The request is being redirected."},
    {hr(0x800C0015), u"The request is being redirected to a directory."},
    {hr(0x800C0016), u"The requested resource could not be locked."},
    {hr(0x800C0017), u"Reissue request with extended Binding."},
    {hr(0x800C0018), u"Binding is terminated."},
};

// Applied to the raw message before it is cleaned, so a message that was cut can end up shorter
// than this.
constexpr qsizetype MaxSystemMessageLength = 255;

// The system's own message for a code, cleaned for a one-line label.
QString systemMessageText(HResult code)
{
    const int error = ErrnoFromHResult(code);
    // Without this return, the system's text for errno 0 would be attached to a failure that has
    // no errno.
    if (error == 0)
        return {};
    QString message = qt_error_string(error).left(MaxSystemMessageLength);
    // Control characters are dropped, not replaced by blanks, so the texts on both sides of a line
    // break are joined. This comes before the trimming, which would stop at a trailing control
    // character that is not a space.
    message.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    // Takes blanks and dots off the end in any mix and stops at the first other character, so dots
    // inside stay: "a.b . ." becomes "a.b". The emptiness test must come first, because back()
    // needs a character to read.
    while (!message.isEmpty() && (message.back().isSpace() || message.back() == u'.'))
        message.chop(1);
    return message;
}

} // namespace

QString HttpStatusText(qint32 code)
{
    if (const char16_t* text = findText(HttpStatusTexts, code))
        return QString::fromUtf16(text);
    return QStringLiteral("Unknown Response: ") + QString::number(code);
}

QString BindStatusText(quint32 code)
{
    // The table holds 34 texts, so 0 to 33 index it: 5 gives "Скачивание данных..." and 34 goes to
    // the fallback. The code is unsigned, so one comparison is enough. A text inserted in the
    // middle would shift the meaning of all codes after it.
    if (code < std::size(BindStatusTexts))
        return QString::fromUtf16(BindStatusTexts[code]);
    return QStringLiteral("Unknown Bindstatus: ") + QString::number(code);
}

QString ErrorText(HResult code)
{
    // The table is asked first, so a listed code gets its own text even when it also carries an
    // errno.
    if (const char16_t* text = findText(ErrorTexts, code))
        return QString::fromUtf16(text);
    // The blank after the number is added even when no system message follows, so such a text ends
    // with a blank.
    return QStringLiteral("Ошибка: ") + QString::number(code) + u' ' + systemMessageText(code);
}

QString SizeText(double bytes, const QLocale& locale)
{
    constexpr double Step = 1024.0;
    double value = std::isfinite(bytes) ? bytes : 0.0;
    const char16_t* unit = u" б";
    // The unit is picked on the absolute value and before rounding. 1536 is divided once and gives
    // 1.50 Кб; 1048576 becomes 1024, passes the inner test too and gives 1.00 Мб; 1048575 stays in
    // Кб and rounds to 1024.00. Мб is the last step, so 5368709120 bytes show as 5120.00 Мб, plus
    // the thousands separator.
    if (std::fabs(value) >= Step) {
        value /= Step;
        unit = u" Кб";
        if (std::fabs(value) >= Step) {
            value /= Step;
            unit = u" Мб";
        }
    }
    // Works on a copy, as the caller's locale is const. Clearing this one flag brings grouping
    // back and leaves the locale's other number options alone.
    QLocale grouped = locale;
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value, 'f', 2) + QString::fromUtf16(unit);
}

// The search starts at the last but one character and so skips a closing "/": "a/b.c/" gives
// "b.c/". The length test keeps that start from turning negative, which lastIndexOf would count
// from the end.
QString FileNameFromUrl(const QString& address)
{
    // The final character belongs to the part even when it is a "/".
    const qsizetype slash = address.size() < 2 ? -1 : address.lastIndexOf(u'/', address.size() - 2);
    const QString part = address.mid(slash + 1);
    // A dot in the query counts as well: "a/get?v=1.2" gives "get?v=1.2", while "a/get" gives
    // "index.html".
    return part.contains(u'.') ? part : QStringLiteral("index.html");
}
