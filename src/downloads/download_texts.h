#pragma once

#include <QLocale>
#include <QString>

#include "platform/net/result_codes.h"

// The texts that a download reports: pure functions of their arguments.

// Text of an HTTP status code; unknown codes give "Unknown Response: <code>".
QString HttpStatusText(qint32 code);

// Text of a bind status code (0 reads "OK"); unknown codes give
// "Unknown Bindstatus: <code>" with the code unsigned.
QString BindStatusText(quint32 code);

// Text of a failure code: an HResult or a security problem number (12037..12170).
// Unknown codes give "Ошибка: <code> <system message>"; the system message is
// the C library's text for codes that carry an errno (HResultFromErrno), at
// most 255 characters with control characters and trailing blanks and dots
// removed, and empty for every other code.
QString ErrorText(HResult code);

// A byte count as "<n> б", "<n> Кб" or "<n> Мб" with two decimals and the
// decimal and thousands separators of `locale` (thousands always grouped).
// The unit follows the magnitude, so negative counts keep their sign and get
// the same unit as their absolute value; a count that is not finite reads as 0.
QString SizeText(double bytes, const QLocale& locale = QLocale());

// The last part of an address: the text after the last "/" that is not its
// final character, undecoded (query and fragment stay). A part without a dot,
// and the empty address, give "index.html".
QString FileNameFromUrl(const QString& address);
