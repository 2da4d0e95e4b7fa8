/*
 * Limits each new position to the range and words the bar's text from the stored value.
 */
#include "app/progress_cyl.h"

TProgressCyl::TProgressCyl(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setAlignment(Qt::AlignCenter);
}

void TProgressCyl::setPosition(int value)
{
    // QProgressBar ignores a value outside its range, so 120 must become 100 first.
    setValue(qBound(minimum(), value, maximum()));
}

QString TProgressCyl::text() const
{
    if (value() == maximum())
        return QStringLiteral("Завершено");
    return QStringLiteral("%1%").arg(value());
}
