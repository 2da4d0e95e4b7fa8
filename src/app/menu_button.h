#pragma once

#include <QToolButton>

class QMenu;

// A flat button of the menu bar: its caption, and its menu dropped down on
// a click, drawn without the drop-down arrow.
class TMenuButton : public QToolButton {
    Q_OBJECT
public:
    TMenuButton(const QString& caption, QMenu* menu, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
