#pragma once

#include <QProgressBar>

// The navigation bar's progress bar: 0..100, clamped, drawn as "52%" and
// as "Завершено" when full.
class TProgressCyl : public QProgressBar {
    Q_OBJECT
public:
    explicit TProgressCyl(QWidget* parent = nullptr);

    // Clamps into the range before setting.
    void setPosition(int value);
    void setShowText(bool show) { setTextVisible(show); }
    QString text() const override;
};
