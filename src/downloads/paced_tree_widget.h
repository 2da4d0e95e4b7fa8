#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeWidget>

// A tree widget whose cells take a new text at once (whoever reads the
// items sees it) but whose changed cells are painted together, at most once
// per interval: a list of downloads that report hundreds of times a second
// repaints each row a few times a second, and only the cells that changed.
class PacedTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit PacedTreeWidget(QWidget* parent = nullptr, int intervalMs = 100);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void paintChanged();

    QTimer m_paint;
    QList<QPersistentModelIndex> m_changed; // cells waiting for the next paint; gone rows turn invalid
};
