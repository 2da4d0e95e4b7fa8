#pragma once

#include <QIconEngine>

// An icon painted with simple shapes at whatever size it is asked for, so
// that the bars need no image file (see DrawnIconStyle). Disabled, it is
// drawn in washed-out greys.
class DrawnIcon : public QIconEngine {
public:
    enum class Shape { Back, Forward, Stop, Reload, Home, Go, Search, Link, MoreRight, MoreDown };

    explicit DrawnIcon(Shape shape);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    Shape m_shape;
};
