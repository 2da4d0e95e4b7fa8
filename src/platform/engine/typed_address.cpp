#include "platform/engine/typed_address.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

// Schemes that the text of an address may start with; anything else before
// a colon ("localhost:8080", "example.com:81/x") is a host with a port.
bool isKnownScheme(const QString& scheme)
{
    static constexpr std::array<QLatin1StringView, 11> known = {
        QLatin1StringView("http"),  QLatin1StringView("https"),       QLatin1StringView("file"),
        QLatin1StringView("ftp"),   QLatin1StringView("about"),       QLatin1StringView("data"),
        QLatin1StringView("blob"),  QLatin1StringView("view-source"), QLatin1StringView("javascript"),
        QLatin1StringView("mailto"), QLatin1StringView("qrc"),
    };
    const QString lower = scheme.toLower();
    return std::find(known.begin(), known.end(), lower) != known.end();
}

QString schemeOf(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    // Without a match the capture is empty, which is no known scheme, so the text is treated as a
    // host.
    return scheme.match(text).captured(1);
}

} // namespace

QUrl AddressFromText(const QString& text)
{
    if (text.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(text);
    const QUrl url = isKnownScheme(schemeOf(text)) ? QUrl(text, QUrl::TolerantMode)
                                                   : QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    const bool needsHost = scheme == QLatin1String("http") || scheme == QLatin1String("https")
                           || scheme == QLatin1String("ftp");
    if (!url.isValid() || (needsHost && url.host().isEmpty()))
        return {};
    return url;
}
