#include "settings/engine_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace EnginePictures {

QPixmap Google()
{
    QPixmap picture(17, 17);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x2f, 0x6f, 0xd6);
    painter.setPen(QPen(blue, 2.4, Qt::SolidLine, Qt::FlatCap));
    // A ring open at the upper right, closed by a bar to the centre.
    painter.drawArc(QRectF(2.5, 2.5, 12, 12), 40 * 16, 300 * 16);
    painter.drawLine(QPointF(8.5, 8.5), QPointF(14.5, 8.5));
    return picture;
}

QPixmap Yahoo()
{
    QPixmap picture(16, 9);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    const QColor purple(0x6a, 0x2c, 0x9e);
    painter.setPen(Qt::NoPen);
    painter.setBrush(purple);
    // The "Y": two arms meeting above a stem, pixel by pixel for a crisp edge.
    painter.drawRect(1, 0, 2, 2);
    painter.drawRect(8, 0, 2, 2);
    painter.drawRect(2, 2, 2, 2);
    painter.drawRect(7, 2, 2, 2);
    painter.drawRect(3, 4, 5, 1);
    painter.drawRect(4, 5, 3, 4);
    // The exclamation mark.
    painter.drawRect(12, 0, 2, 6);
    painter.drawRect(12, 7, 2, 2);
    return picture;
}

} // namespace EnginePictures
