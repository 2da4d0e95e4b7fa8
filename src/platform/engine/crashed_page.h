#pragma once

#include <QWidget>

class QPushButton;

// What a tab shows when the process that drew its page has ended: says so,
// and "Перезагрузить" asks for the page again.
class CrashedPage : public QWidget {
    Q_OBJECT
public:
    // `reason`: how the process ended, in the user's words.
    CrashedPage(const QString& address, const QString& reason, QWidget* parent);

    static inline const QString Title = QStringLiteral("Сбой страницы");

    QPushButton* ReloadButton = nullptr;

signals:
    void reloadRequested();
};
