#pragma once

#include <QString>
#include <QUrl>

// The address a typed text stands for: a missing scheme means http, a path
// from the root means a local file. Invalid when no usable address results
// (a network address needs a valid host).
QUrl AddressFromText(const QString& text);
