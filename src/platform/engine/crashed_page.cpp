/*
 * Builds the page that stands in for a document whose process has ended: a heading, one sentence
 * and a reload button. The click is only passed on as reloadRequested.
 */
#include "platform/engine/crashed_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CrashedPage::CrashedPage(const QString& address, const QString& reason, QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    auto* heading = new QLabel(QStringLiteral("Страница перестала работать"), this);
    QFont big = heading->font();
    big.setPixelSize(18);
    big.setBold(true);
    heading->setFont(big);
    layout->addWidget(heading);
    // One arg() call fills both places at once, so a "%2" inside the address is not taken for the
    // place of the reason.
    auto* text = new QLabel(QStringLiteral("Процесс, который показывал страницу %1, %2. Другие вкладки работают.")
                                .arg(address, reason),
                            this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    ReloadButton = new QPushButton(QStringLiteral("Перезагрузить"), this);
    layout->addWidget(ReloadButton, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(ReloadButton, &QPushButton::clicked, this, &CrashedPage::reloadRequested);
}
