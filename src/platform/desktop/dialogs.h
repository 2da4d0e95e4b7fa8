#pragma once

#include <functional>

#include <QString>

class QPrinter;
class QWidget;

// Message boxes and file dialogs, modal.
class Dialogs {
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class Answer { Ok, Cancel, Yes, No };
    // Who asks before a save dialog's choice replaces an existing file.
    enum class Replacing { DialogAsks, CallerAsks };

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
                                 const QString& filter, const QString& defaultSuffix, Replacing replacing) = 0;
    // The print dialog for `printer`, which keeps the choices; true on OK.
    virtual bool printDialog(QWidget* parent, QPrinter* printer) = 0;
    // The page setup dialog for `printer`; true on OK.
    virtual bool pageSetupDialog(QWidget* parent, QPrinter* printer) = 0;
    // The print preview window; it calls `paint` with the printer to draw
    // on each time it needs the pages, and returns when it closes.
    virtual void printPreview(QWidget* parent, QPrinter* printer, const std::function<void(QPrinter*)>& paint) = 0;
};
