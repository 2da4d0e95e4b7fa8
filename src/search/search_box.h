#pragma once

#include <QLineEdit>

// The search box of the navigation bar. It starts with the placeholder text
// "Поиск" in grey. A mouse click turns the text black for the rest of the
// run and clears the text when it is exactly "Поиск" (typed or not);
// keyboard focus changes neither. Releasing Enter, with or without Shift,
// Ctrl or Alt, asks for a search once per release; while the box has the
// focus, Enter is the box's own and triggers no window shortcut.
class TSearchBox : public QLineEdit {
    Q_OBJECT
public:
    static const QString Placeholder;

    explicit TSearchBox(QWidget* parent);

    // The mouse-click rule.
    void SearchEdit1Click();
    // The key-release rule: Enter, with or without Shift, Ctrl or Alt, asks
    // for a search; other keys do nothing.
    void SearchEdit1KeyUp(const QKeyEvent& event);

signals:
    // Enter was released in the box.
    void searchRequested();

protected:
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void setTextColour(const QColor& colour);
};
