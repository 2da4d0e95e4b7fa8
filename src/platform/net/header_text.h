#pragma once

#include <QByteArrayView>

// The plain text rules that HTTP header values share: blanks are spaces and
// tabs, and names and tokens compare without regard to ASCII case.
bool IsBlank(char c);
QByteArrayView TrimBlanks(QByteArrayView text);
bool EqualsIgnoringCase(QByteArrayView a, QByteArrayView b);
