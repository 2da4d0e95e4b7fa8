#pragma once

#include <QLabel>
#include <QPixmap>

// A picture on a form. When transparent, the pixels of the colour of the
// picture's bottom-left pixel are left out, so that the form shows through
// them; otherwise the picture is drawn as it is.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // A null picture clears the box.
    void setPicture(const QPixmap& picture);
    QPixmap picture() const { return m_picture; }
    void setTransparent(bool transparent);
    bool transparent() const { return m_transparent; }

private:
    void redraw();

    QPixmap m_picture;
    bool m_transparent = false;
};
