#pragma once

#include <QDialog>

// The About box.
class TAboutF : public QDialog {
    Q_OBJECT
public:
    explicit TAboutF(QWidget* parent);
};
