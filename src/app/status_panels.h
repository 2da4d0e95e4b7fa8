#pragma once

#include <QList>
#include <QWidget>

class QLabel;

// The status bar's fixed-width panels, left to right. Panels keep their
// widths when the bar is narrower; the last one runs to the right edge.
class StatusPanels : public QWidget {
    Q_OBJECT
public:
    StatusPanels(const QList<int>& widths, QWidget* parent = nullptr);

    QString text(int panel) const;
    void setText(int panel, const QString& text);
    int panelWidth(int panel) const;
    // The single-part text: kept, never shown, since the bar always shows
    // its panels.
    QString simpleText() const { return m_simpleText; }
    void setSimpleText(const QString& text) { m_simpleText = text; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePanels();

    QList<int> m_widths;
    QList<QLabel*> m_labels;
    QString m_simpleText;
};
