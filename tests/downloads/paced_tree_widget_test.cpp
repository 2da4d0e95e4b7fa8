// The manager's list: cells take their text at once, and many changes of a
// row within one interval are painted together.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include "downloads/paced_tree_widget.h"

namespace {

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

TEST(PacedTreeWidget, ChangesReadAtOnceAndPaintOncePerInterval)
{
    constexpr int IntervalMs = 400;
    PacedTreeWidget list(nullptr, IntervalMs);
    list.setColumnCount(2);
    auto* item = new QTreeWidgetItem(&list);
    item->setText(0, QStringLiteral("file.bin"));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QTest::qWait(IntervalMs + 100);
    PaintCounter counter;
    list.viewport()->installEventFilter(&counter);

    QElapsedTimer changing;
    changing.start();
    for (int i = 1; i <= 50; ++i) {
        item->setText(1, QString::number(i));
        EXPECT_EQ(item->text(1), QString::number(i));
        QCoreApplication::processEvents();
    }
    // The fifty changes took less than an interval: nothing was painted yet.
    if (changing.elapsed() < IntervalMs / 2) {
        EXPECT_EQ(counter.paints, 0);
    }
    // The interval after the first change paints them all, once.
    QTest::qWait(IntervalMs * 2);
    EXPECT_EQ(counter.paints, 1);
}

} // namespace
