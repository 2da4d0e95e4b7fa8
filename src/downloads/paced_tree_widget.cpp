/*
 * Collects change notices for single cells and passes them to QTreeWidget together when a one-shot
 * timer fires; changes of a range go through immediately.
 */
#include "downloads/paced_tree_widget.h"

#include <utility>

PacedTreeWidget::PacedTreeWidget(QWidget* parent, int intervalMs)
    : QTreeWidget(parent)
{
    m_paint.setSingleShot(true);
    m_paint.setInterval(intervalMs);
    connect(&m_paint, &QTimer::timeout, this, &PacedTreeWidget::paintChanged);
}

void PacedTreeWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // Only a single cell waits; a change of a range is shown as it comes.
    if (topLeft != bottomRight) {
        QTreeWidget::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    if (!m_changed.contains(topLeft))
        m_changed.append(topLeft);
    // A running timer is left alone: restarting it would put off the painting for as long as
    // changes keep coming.
    if (!m_paint.isActive())
        m_paint.start();
}

void PacedTreeWidget::paintChanged()
{
    // The list is emptied first, so a change that arrives during the repaint waits for the next
    // one and does not alter the list being walked.
    const QList<QPersistentModelIndex> changed = std::exchange(m_changed, {});
    for (const QPersistentModelIndex& cell : changed) {
        if (cell.isValid())
            QTreeWidget::dataChanged(cell, cell);
    }
}
