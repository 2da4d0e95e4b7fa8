#pragma once

#include <QString>

class QWidget;

// Message boxes and file dialogs, modal.
class Dialogs {
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~Dialogs() = default;
    virtual void message(QWidget* parent, const QString& text, Icon icon) = 0;
    // Yes/No question.
    virtual Answer ask(QWidget* parent, const QString& text) = 0;
    // A warning with OK and Cancel: Ok or Cancel (closing the box is Cancel).
    virtual Answer confirm(QWidget* parent, const QString& text) = 0;
    // Empty string when cancelled. `filter` uses the "Name|*.a;*.b|Name|*.*" form.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& path,
                                 const QString& filter, const QString& defaultSuffix) = 0;
};
