#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The find window "Найти": a text, the case rule and the direction; each
// "Найти далее" asks for the next match, and the result line shows what the
// view found. Not modal; hidden, not destroyed, when closed.
class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent);

    // "Совпадение 2 из 5", or "Текст не найден" when there is no match.
    void showResult(int activeMatch, int matches);

    QLineEdit* FindEdit = nullptr;
    QCheckBox* MatchCase = nullptr;
    QRadioButton* Up = nullptr;
    QRadioButton* Down = nullptr;
    QPushButton* FindNext = nullptr;
    QLabel* Result = nullptr;

signals:
    void findRequested(const QString& text, bool backward, bool caseSensitive);
    // The window was closed, by "Отмена", Esc or its frame.
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
};
