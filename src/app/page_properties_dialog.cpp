/*
 * Builds a form of captioned value labels once and refills it on each request. The captions, the
 * labels made from them and the texts put into them are matched by position alone, so the three
 * must keep one order. Closing with OK only hides the window, which leaves the labels ready for
 * the next page.
 */
#include "app/page_properties_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A caption added or moved here needs the same change in the texts of showProperties, which are
// read by the index of the label.
const char* const Rows[] = {"Заголовок:", "Адрес:", "Протокол:", "Тип:", "Кодировка:", "Изменен:", "Зона:",
                            "Подключение:"};

} // namespace

TPagePropertiesDialog::TPagePropertiesDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Свойства страницы"));
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    for (const char* row : Rows) {
        auto* value = new QLabel(this);
        // Titles and addresses come from the page, so any markup in them is shown literally.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        form->addRow(QString::fromUtf8(row), value);
        Values.append(value);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::hide);
}

void TPagePropertiesDialog::showProperties(const PageProperties& properties, const QString& zoneName)
{
    const QString texts[] = {
        properties.Title,
        properties.Address,
        properties.Protocol,
        properties.MimeType,
        properties.CharacterSet,
        properties.LastModified,
        zoneName,
        properties.Secure ? QStringLiteral("Защищенное (SSL)") : QStringLiteral("Не защищенное"),
    };
    for (int i = 0; i < Values.size(); ++i)
        Values[i]->setText(texts[i]);
    show();
    // The window may be open already behind another one, where show alone would change nothing.
    raise();
}
