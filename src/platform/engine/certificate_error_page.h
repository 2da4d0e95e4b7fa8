#pragma once

#include <QWidget>

#include "platform/engine/certificate_problem.h"

class QPushButton;

// What a tab shows in place of a page refused for its certificate: the
// problem, the host, the certificate's subject, issuer and dates. Under
// "Подробнее" the engine's own text and, only where the problem allows it,
// "Перейти на сайт (небезопасно)".
class CertificateErrorPage : public QWidget {
    Q_OBJECT
public:
    CertificateErrorPage(const CertificateProblem& problem, QWidget* parent);

    static inline const QString Title = QStringLiteral("Ошибка сертификата");

    QPushButton* DetailsButton = nullptr;
    QPushButton* GoOnButton = nullptr;  // null when going on is not allowed

signals:
    void goOnRequested();
};
