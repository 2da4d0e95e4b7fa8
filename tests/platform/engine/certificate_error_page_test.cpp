/*
 * Checks what the certificate error page offers and shows for a given CertificateProblem. Each
 * page is built directly from a problem filled in by hand, without an engine or a connection, and
 * is then inspected through its child widgets. One test covers when the button for going on
 * exists, the other the texts in the labels.
 */
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "platform/engine/certificate_error_page.h"

namespace {

TEST(CertificateErrorPageTest, GoingOnIsOfferedOnlyWhereTheEngineAllowsItAndNeverForARevokedCertificate)
{
    using Kind = CertificateProblem::Kind;
    const struct {
        const char* name;
        Kind kind;
        bool overridable;
        bool offered;
    } cases[] = {
        {"unknown issuer", Kind::UnknownIssuer, true, true},
        {"expired", Kind::Expired, true, true},
        {"wrong host", Kind::WrongHost, true, true},
        {"not overridable", Kind::UnknownIssuer, false, false},
        {"revoked", Kind::Revoked, true, false},
        {"revoked, not overridable", Kind::Revoked, false, false},
    };
    // Both conditions must hold: a revoked certificate gets no button even when the problem is
    // marked overridable. GoOnButton is null then, and one button is left instead of two.
    for (const auto& c : cases) {
        CertificateProblem problem;
        problem.kind = c.kind;
        problem.host = QStringLiteral("site.test");
        problem.overridable = c.overridable;
        const CertificateErrorPage page(problem, nullptr);
        EXPECT_EQ(page.GoOnButton != nullptr, c.offered) << c.name;
        EXPECT_EQ(page.findChildren<QPushButton*>().size(), c.offered ? 2 : 1) << c.name;
    }
}

TEST(CertificateErrorPageTest, ThePageNamesTheProblemTheHostAndTheCertificateAsPlainText)
{
    CertificateProblem problem;
    problem.kind = CertificateProblem::Kind::Revoked;
    problem.host = QStringLiteral("bank.test");
    // Markup in the subject shows that a certificate cannot format the page: the label must hold
    // the tags literally.
    problem.subject = QStringLiteral("<b>bank.test</b>");
    problem.issuer = QStringLiteral("Test CA");
    problem.validFrom = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    problem.validUntil = QDateTime(QDate(2027, 1, 1), QTime(0, 0), QTimeZone::utc());
    const CertificateErrorPage page(problem, nullptr);
    QStringList texts;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        // Every label is checked, so a label added later must be plain text as well.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        texts << label->text();
    }
    const QString all = texts.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Сертификат отозван"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("bank.test")));
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>bank.test</b>")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Test CA")));
    EXPECT_TRUE(all.contains(QStringLiteral("2026")));
    EXPECT_TRUE(all.contains(QStringLiteral("2027")));
    EXPECT_TRUE(all.contains(QStringLiteral("Перейти на этот сайт нельзя.")));
}

} // namespace
