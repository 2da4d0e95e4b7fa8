/*
 * Lays out a row of sunken labels by hand, without a Qt layout. The constructor makes one label
 * for each width, and the placement runs again on every resize. Panel numbers are indexes into
 * both lists and must be in range.
 */
#include "app/status_panels.h"

#include <QFrame>
#include <QLabel>

StatusPanels::StatusPanels(const QList<int>& widths, QWidget* parent)
    : QWidget(parent), m_widths(widths)
{
    for (int i = 0; i < m_widths.size(); ++i) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        m_labels.append(label);
    }
    placePanels();
}

QString StatusPanels::text(int panel) const
{
    return m_labels.at(panel)->text();
}

void StatusPanels::setText(int panel, const QString& text)
{
    m_labels.at(panel)->setText(text);
}

int StatusPanels::panelWidth(int panel) const
{
    return m_labels.at(panel)->width();
}

QSize StatusPanels::sizeHint() const
{
    return {200, fontMetrics().height() + 4};
}

QSize StatusPanels::minimumSizeHint() const
{
    // A minimum width of zero lets the window become narrower than the panels together.
    return {0, fontMetrics().height() + 4};
}

void StatusPanels::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePanels();
}

void StatusPanels::placePanels()
{
    int x = 0;
    for (int i = 0; i < m_labels.size(); ++i) {
        const bool last = i == m_labels.size() - 1;
        // With widths 100, 50 and 80, a bar 400 wide gives the last panel 250. At 180 it keeps 80
        // and is cut off at the edge.
        const int w = last ? qMax(m_widths.at(i), width() - x) : m_widths.at(i);
        m_labels.at(i)->setGeometry(x, 0, w, height());
        x += w;
    }
}
