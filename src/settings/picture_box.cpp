/*
 * Keeps the picture as it was given and derives the drawn pixmap from it on each change, so
 * transparency can be switched on and off without losing pixels.
 */
#include "settings/picture_box.h"

#include <QBitmap>
#include <QImage>

PictureBox::PictureBox(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void PictureBox::setPicture(const QPixmap& picture)
{
    m_picture = picture;
    redraw();
}

void PictureBox::setTransparent(bool transparent)
{
    m_transparent = transparent;
    redraw();
}

void PictureBox::redraw()
{
    if (m_picture.isNull()) {
        clear();
        return;
    }
    if (!m_transparent) {
        setPixmap(m_picture);
        return;
    }
    const QImage image = m_picture.toImage();
    // Rows count from 0 at the top: a 16x16 picture is sampled at (0, 15).
    const QColor background = image.pixelColor(0, image.height() - 1);
    QPixmap shown = m_picture;
    shown.setMask(QBitmap::fromImage(image.createMaskFromColor(background.rgb(), Qt::MaskInColor)));
    setPixmap(shown);
}
