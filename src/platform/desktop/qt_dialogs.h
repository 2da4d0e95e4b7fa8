#pragma once

#include "platform/desktop/dialogs.h"

// Dialogs as Qt's modal message boxes and file dialogs.
class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text, Icon icon) override;
    Answer ask(QWidget* parent, const QString& text) override;
    Answer confirm(QWidget* parent, const QString& text) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& path,
                         const QString& filter, const QString& defaultSuffix, Replacing replacing) override;
    bool printDialog(QWidget* parent, QPrinter* printer) override;
    bool pageSetupDialog(QWidget* parent, QPrinter* printer) override;
    void printPreview(QWidget* parent, QPrinter* printer, const std::function<void(QPrinter*)>& paint) override;

    // "Name|*.a;*.b|All|*.*" as Qt's "Name (*.a *.b);;All (*)": "*.*" means
    // every file, names without a dot too.
    static QString qtFilter(const QString& filter);
    // The proposed file name in its folder, or in the nearest folder above
    // it that exists: the file dialog cannot show a missing folder and would
    // take the path as relative to the folder it shows instead.
    static QString inExistingFolder(const QString& path);
};
