#pragma once

#include <QList>
#include <QPrinter>
#include <QStringList>

#include <functional>

#include "platform/desktop/dialogs.h"

// Dialogs that answer from a script and record what they were asked.
class FakeDialogs : public Dialogs {
public:
    void message(QWidget*, const QString& text, Icon) override { messages << text; }
    Answer ask(QWidget*, const QString& text) override
    {
        questions << text;
        return answers.isEmpty() ? Answer::No : answers.takeFirst();
    }
    Answer confirm(QWidget*, const QString& text) override
    {
        questions << text;
        return answers.isEmpty() ? Answer::Cancel : answers.takeFirst();
    }
    QString openFileName(QWidget*, const QString& title, const QString&, const QString& filter) override
    {
        titles << title;
        filters << filter;
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    QString saveFileName(QWidget*, const QString& title, const QString& path, const QString& filter,
                         const QString&, Replacing replacing) override
    {
        titles << title;
        savePaths << path;
        replacings << replacing;
        filters << filter;
        if (saveAnswer)
            return saveAnswer(path);
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    // Answers every save dialog with the path it suggests, but the first
    // that suggests `path` with `instead`: a user who picks a wrong name once.
    void answerSuggestedBut(const QString& path, const QString& instead)
    {
        saveAnswer = [this, path, instead](const QString& suggested) {
            if (suggested != path || insteadChosen)
                return suggested;
            insteadChosen = true;
            return instead;
        };
    }
    bool printDialog(QWidget*, QPrinter* printer) override
    {
        printRequests << QStringLiteral("print");
        if (printAnswer) {
            // A printer, or a PDF file as the dialog's "Print to File" makes it.
            printer->setOutputFormat(printFile.isEmpty() ? QPrinter::NativeFormat : QPrinter::PdfFormat);
            printer->setOutputFileName(printFile);
        }
        return printAnswer;
    }
    bool pageSetupDialog(QWidget*, QPrinter*) override
    {
        printRequests << QStringLiteral("pageSetup");
        return printAnswer;
    }
    // Draws the pages once, as a preview window does when it opens.
    void printPreview(QWidget*, QPrinter* printer, const std::function<void(QPrinter*)>& paint) override
    {
        printRequests << QStringLiteral("preview");
        paint(printer);
    }

    QStringList messages;
    QStringList questions;
    QStringList titles;
    QStringList filters;
    QStringList savePaths;   // the suggested path of each save dialog
    QList<Replacing> replacings;  // who asks before replacing, of each save dialog
    QList<Answer> answers;   // next answers of ask() and confirm(), then No or Cancel
    QStringList fileNames;   // next answers of the file dialogs, then cancelled
    // When set, answers the save dialogs in place of fileNames: the path
    // chosen, given the suggested one (dialogs open in any order).
    std::function<QString(const QString& suggested)> saveAnswer;
    bool insteadChosen = false;  // answerSuggestedBut() gave its other path
    QStringList printRequests;  // "print", "pageSetup", "preview" in order
    bool printAnswer = true;    // what the print and page setup dialogs answer
    QString printFile;          // the PDF file the print dialog chooses; empty: a printer
};
