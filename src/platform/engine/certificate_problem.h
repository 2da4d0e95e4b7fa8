#pragma once

#include <QDateTime>
#include <QString>

// Why the engine refused a site's certificate, and the facts the user needs
// to judge it: whose certificate it is, who issued it, when it is valid.
struct CertificateProblem {
    enum class Kind { UnknownIssuer, Expired, WrongHost, Revoked, Other };

    Kind kind = Kind::Other;
    QString host;
    QString subject;
    QString issuer;
    QDateTime validFrom;
    QDateTime validUntil;
    // Whether the engine lets the user go on; a revoked certificate never does.
    bool overridable = false;
    QString engineText;  // the engine's own description

    // The problem in the user's words.
    QString problemText() const;
    bool mayGoOn() const { return overridable && kind != Kind::Revoked; }
};
