#pragma once

#include <QLabel>

// A link in a dialog: blue, underlined, with the hand cursor; red while the
// mouse moves over it, blue again when it leaves (the About box's
// Label6MouseMove/Label6MouseLeave and Label9MouseMove/Label9MouseLeave).
// A left click emits clicked.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& text, QWidget* parent);

    QColor colour() const;

signals:
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setColour(const QColor& colour);
};
