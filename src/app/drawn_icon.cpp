/*
 * Paints the toolbar pictures from polygons, ellipses and lines instead of image files.
 * DrawnIcon::paint fits the 16 by 16 grid into the target rectangle, mirrors or turns it where
 * needed, and calls the draw function for the shape. The draw functions set brush and pen through
 * a Pencil, which greys the colours of a disabled icon, and then draw on the same painter. A
 * pixmap request goes through paint as well, on a transparent picture.
 */
#include "app/drawn_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// The shapes are laid out on a 16 by 16 grid and scaled to the target.
constexpr qreal Grid = 16.0;

// Sets up the painter's brush and pen for the next shape. It keeps a reference to the painter, so
// it must not outlive it.
class Pencil {
public:
    Pencil(QPainter& painter, bool disabled) : m_painter(painter), m_disabled(disabled) {}

    QColor colour(QColor normal) const
    {
        if (!m_disabled)
            return normal;
        // Halves the distance to white: ink of grey value 68 becomes 255 - 187 / 2 = 162, while
        // white stays 255. The alpha is kept.
        const int grey = 255 - (255 - qGray(normal.rgb())) / 2;
        return QColor(grey, grey, grey, normal.alpha());
    }
    void fill(const QColor& inside, const QColor& outline, qreal width = 0.9)
    {
        m_painter.setBrush(colour(inside));
        m_painter.setPen(QPen(colour(outline), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    void line(const QColor& colour, qreal width)
    {
        m_painter.setBrush(Qt::NoBrush);
        // The parameter hides the method of the same name, hence this->.
        m_painter.setPen(QPen(this->colour(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }

private:
    QPainter& m_painter;
    bool m_disabled;
};

const QColor Blue(0x2f, 0x6f, 0xbd);
const QColor DarkBlue(0x1d, 0x4f, 0x8f);
const QColor Green(0x2e, 0x8b, 0x3d);
const QColor DarkGreen(0x1f, 0x63, 0x2a);
const QColor Red(0xd2, 0x38, 0x2b);
const QColor DarkRed(0x96, 0x22, 0x19);
const QColor Ink(0x44, 0x44, 0x44);

void drawArrow(QPainter& painter, Pencil& pencil)
{
    pencil.fill(Blue, DarkBlue);
    painter.drawPolygon(QPolygonF({{1.5, 8}, {8, 1.5}, {8, 5}, {14.5, 5}, {14.5, 11}, {8, 11}, {8, 14.5}}));
}

void drawStop(QPainter& painter, Pencil& pencil)
{
    pencil.fill(Red, DarkRed);
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    pencil.line(Qt::white, 2);
    painter.drawLine(QPointF(5.3, 5.3), QPointF(10.7, 10.7));
    painter.drawLine(QPointF(10.7, 5.3), QPointF(5.3, 10.7));
}

void drawReload(QPainter& painter, Pencil& pencil)
{
    pencil.line(Green, 2.2);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc starts
    // at 40 degrees and sweeps 290, to 330. The arrowhead drawn next sits on its starting end.
    painter.drawArc(QRectF(2.5, 2.5, 11, 11), 40 * 16, 290 * 16);
    pencil.fill(Green, DarkGreen, 0.6);
    painter.drawPolygon(QPolygonF({{15, 1.5}, {15, 7.5}, {9, 7}}));
}

void drawHome(QPainter& painter, Pencil& pencil)
{
    pencil.fill(QColor(0xf2, 0xe3, 0xb3), QColor(0x7a, 0x5c, 0x2e));
    painter.drawRect(QRectF(3.5, 7.5, 9, 7));
    pencil.fill(Red, DarkRed);
    painter.drawPolygon(QPolygonF({{1, 8.5}, {8, 1.5}, {15, 8.5}}));
    pencil.fill(QColor(0x7a, 0x5c, 0x2e), QColor(0x7a, 0x5c, 0x2e), 0.5);
    painter.drawRect(QRectF(6.75, 10.5, 2.5, 4));
}

void drawGo(QPainter& painter, Pencil& pencil)
{
    pencil.fill(Green, DarkGreen);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    pencil.fill(Qt::white, Qt::white, 0.5);
    painter.drawPolygon(QPolygonF({{4, 7}, {8, 7}, {8, 4.5}, {12, 8}, {8, 11.5}, {8, 9}, {4, 9}}));
}

void drawSearch(QPainter& painter, Pencil& pencil)
{
    pencil.line(Ink, 2.6);
    // The handle goes first, so that the lens covers its rounded inner end.
    painter.drawLine(QPointF(10, 10), QPointF(14.2, 14.2));
    pencil.fill(QColor(0xdc, 0xec, 0xff), Ink, 1.6);
    painter.drawEllipse(QRectF(1.8, 1.8, 9, 9));
}

void drawLink(QPainter& painter, Pencil& pencil)
{
    pencil.fill(Qt::white, QColor(0x66, 0x66, 0x66));
    painter.drawPolygon(QPolygonF({{3, 1.5}, {10, 1.5}, {13, 4.5}, {13, 14.5}, {3, 14.5}}));
    pencil.line(Blue, 1.6);
    painter.drawLine(QPointF(5.5, 12), QPointF(9.5, 8));
    pencil.fill(Blue, Blue, 0.5);
    painter.drawPolygon(QPolygonF({{11, 6.5}, {7.2, 6.9}, {10.6, 10.3}}));
}

void drawMore(QPainter& painter, Pencil& pencil)
{
    pencil.line(Ink, 1.5);
    painter.drawPolyline(QPolygonF({{4, 4}, {8, 8}, {4, 12}}));
    painter.drawPolyline(QPolygonF({{8.5, 4}, {12.5, 8}, {8.5, 12}}));
}

} // namespace

DrawnIcon::DrawnIcon(Shape shape) : m_shape(shape) {}

void DrawnIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    // The grid stays square and is centred: in a 24 by 16 rectangle the side is 16 and the drawing
    // starts 4 to the right.
    const qreal side = qMin(rect.width(), rect.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
    painter->scale(side / Grid, side / Grid);
    // The mirrored and turned shapes share the drawing of their original.
    if (m_shape == Shape::Forward) {
        // Maps x to 16 - x, so the arrow's tip moves from 1.5 to 14.5.
        painter->translate(Grid, 0);
        painter->scale(-1, 1);
    } else if (m_shape == Shape::MoreDown) {
        // Maps (x, y) to (16 - y, x), a quarter turn about the grid's centre: the chevron (4, 4),
        // (8, 8), (4, 12) becomes (12, 4), (8, 8), (4, 4) and points down.
        painter->translate(Grid, 0);
        painter->rotate(90);
    }
    Pencil pencil(*painter, mode == QIcon::Disabled);
    // Without a default branch, a compiler that checks enum switches can report a new Shape that
    // has no drawing.
    switch (m_shape) {
    case Shape::Back:
    case Shape::Forward:
        drawArrow(*painter, pencil);
        break;
    case Shape::Stop:
        drawStop(*painter, pencil);
        break;
    case Shape::Reload:
        drawReload(*painter, pencil);
        break;
    case Shape::Home:
        drawHome(*painter, pencil);
        break;
    case Shape::Go:
        drawGo(*painter, pencil);
        break;
    case Shape::Search:
        drawSearch(*painter, pencil);
        break;
    case Shape::Link:
        drawLink(*painter, pencil);
        break;
    case Shape::MoreRight:
    case Shape::MoreDown:
        drawMore(*painter, pencil);
        break;
    }
    // Gives the caller's painter back with its own transformation, brush and pen.
    painter->restore();
}

QPixmap DrawnIcon::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap picture(size);
    // A new pixmap has undefined contents, so the background has to be cleared before painting.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return picture;
}

QIconEngine* DrawnIcon::clone() const
{
    // The shape is the whole state of the engine; the caller owns the copy.
    return new DrawnIcon(m_shape);
}

QString DrawnIcon::key() const
{
    return QStringLiteral("DrawnIcon");
}

bool DrawnIcon::isNull()
{
    return false;
}
