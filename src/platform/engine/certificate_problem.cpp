/*
 * Words each kind of certificate problem as one Russian sentence for the user.
 */
#include "platform/engine/certificate_problem.h"

QString CertificateProblem::problemText() const
{
    // There is no default label, so a compiler that checks enum switches can report a kind added
    // without a text.
    switch (kind) {
    case Kind::UnknownIssuer:
        return QStringLiteral("Сертификат выдан неизвестным центром сертификации: подлинность сайта проверить нельзя.");
    case Kind::Expired:
        return QStringLiteral("Срок действия сертификата истек или еще не начался.");
    case Kind::WrongHost:
        return QStringLiteral("Сертификат выдан для другого имени узла.");
    case Kind::Revoked:
        return QStringLiteral("Сертификат отозван выдавшим его центром сертификации.");
    case Kind::Other:
        break;
    }
    return QStringLiteral("Сертификат сайта недействителен.");
}
