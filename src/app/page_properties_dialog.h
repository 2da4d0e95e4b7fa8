#pragma once

#include <QDialog>

#include "platform/engine/page_properties.h"

class QLabel;

// The window "Свойства страницы": title, address, protocol, type, character
// set, date of change, zone and connection of the active page. Not modal;
// showing it again replaces what it shows.
class TPagePropertiesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPagePropertiesDialog(QWidget* parent);

    void showProperties(const PageProperties& properties, const QString& zoneName);

    // The value label of each row, in the order shown.
    QList<QLabel*> Values;
};
