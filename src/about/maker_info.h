#pragma once

#include <QString>

// The maker's contact lines of the About box, and the addresses its links
// and the error report use.
struct MakerInfo {
    QString author = QStringLiteral("Автор: команда Veltrane");
    QString messenger = QStringLiteral("ICQ: 000-000-000");
    QString email = QStringLiteral("bugs@veltrane.example.org");
    QString maker = QStringLiteral("© Veltrane, 2024");
    QString site = QStringLiteral("https://veltrane.example.org/");
};
