/*
 * Lays out the whole certificate warning in one constructor, from a CertificateProblem that is
 * read once and not kept. Two small helpers turn its dates and texts into labels; the engine's
 * text and the way on sit in a details panel that starts hidden. The page decides nothing about
 * the certificate itself: a click on the go-on button only raises goOnRequested, and whoever made
 * the page acts on it.
 */
#include "platform/engine/certificate_error_page.h"

#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An invalid date, such as an empty certificate gives, reads as unknown; a valid one is shown in
// local time and in Russian whatever the system's language.
QString dateText(const QDateTime& date)
{
    return date.isValid() ? QLocale(QLocale::Russian).toString(date.toLocalTime(), QLocale::LongFormat)
                          : QStringLiteral("неизвестно");
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    // Names from the certificate are the site's text, never markup.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CertificateErrorPage::CertificateErrorPage(const CertificateProblem& problem, QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);

    auto* heading = plainLabel(QStringLiteral("Не удалось проверить подлинность сайта %1").arg(problem.host), this);
    QFont big = heading->font();
    big.setPixelSize(18);
    big.setBold(true);
    heading->setFont(big);
    layout->addWidget(heading);
    layout->addWidget(plainLabel(problem.problemText(), this));
    layout->addWidget(plainLabel(QStringLiteral("Сайт может выдавать себя за другой: не вводите на нем пароли и "
                                                "данные карт."),
                                 this));

    auto* facts = new QFormLayout;
    facts->addRow(plainLabel(QStringLiteral("Узел:"), this), plainLabel(problem.host, this));
    facts->addRow(plainLabel(QStringLiteral("Кому выдан:"), this), plainLabel(problem.subject, this));
    facts->addRow(plainLabel(QStringLiteral("Кем выдан:"), this), plainLabel(problem.issuer, this));
    facts->addRow(plainLabel(QStringLiteral("Действителен с:"), this), plainLabel(dateText(problem.validFrom), this));
    facts->addRow(plainLabel(QStringLiteral("Действителен по:"), this), plainLabel(dateText(problem.validUntil), this));
    layout->addLayout(facts);

    DetailsButton = new QPushButton(QStringLiteral("Подробнее"), this);
    DetailsButton->setCheckable(true);
    layout->addWidget(DetailsButton, 0, Qt::AlignLeft);
    auto* details = new QWidget(this);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->addWidget(plainLabel(problem.engineText, details));
    // GoOnButton stays null when mayGoOn() is false, so a user of the page tests it first. For a
    // revoked certificate that holds even when `overridable` is true.
    if (problem.mayGoOn()) {
        GoOnButton = new QPushButton(QStringLiteral("Перейти на сайт (небезопасно)"), details);
        detailsLayout->addWidget(GoOnButton, 0, Qt::AlignLeft);
        connect(GoOnButton, &QPushButton::clicked, this, &CertificateErrorPage::goOnRequested);
    } else {
        detailsLayout->addWidget(plainLabel(QStringLiteral("Перейти на этот сайт нельзя."), details));
    }
    // Hidden to match the unchecked button; from the connection below on, the checked state and
    // the panel's visibility change together.
    details->hide();
    layout->addWidget(details);
    connect(DetailsButton, &QPushButton::toggled, details, &QWidget::setVisible);
    layout->addStretch();
}
