#include "about/about_dialog.h"

TAboutF::TAboutF(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
}
