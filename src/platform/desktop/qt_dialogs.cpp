/*
 * Shows each dialog modally and returns once the user has closed it, turning Qt's result into the
 * interface's own answers. The file dialogs first pass their filter through qtFilter(), and saving
 * also passes the proposed path through inExistingFolder(). A cancelled file dialog yields an
 * empty string.
 */
#include "platform/desktop/qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStringList>
#include <QTimer>

namespace {

// Without a window manager nothing keeps a box above the window it belongs
// to, and that window is made anew when the engine first draws in it: the
// box is raised again once the new window is shown.
class KeepAbove : public QObject {
public:
    KeepAbove(QWidget* box, QWidget* parent)
        : m_box(box)
    {
        // Native window changes are seen on the top-level window, so the filter goes there and not
        // on the child widget passed in. Without a parent nothing is watched.
        if (parent)
            parent->window()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // At this event the new window is not shown yet, so raising waits for the next turn of the
        // event loop. With the box as context, the timer's call is dropped if the box is gone by
        // then. Returning false lets the window handle the event itself.
        if (event->type() == QEvent::WinIdChange)
            QTimer::singleShot(0, m_box, [box = m_box] { box->raise(); });
        return false;
    }

private:
    QWidget* m_box;
};

} // namespace

void QtDialogs::message(QWidget* parent, const QString& text, Icon icon)
{
    QMessageBox box(parent);
    // Declared after the box, so it is destroyed first and never outlives the box it points to.
    const KeepAbove above(&box, parent);
    box.setWindowTitle(QApplication::applicationName());
    box.setText(text);
    switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

Dialogs::Answer QtDialogs::ask(QWidget* parent, const QString& text)
{
    const auto answer = QMessageBox::question(parent, QApplication::applicationName(), text,
                                              QMessageBox::Yes | QMessageBox::No);
    // Closing the box or pressing Escape counts as No.
    return answer == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Dialogs::Answer QtDialogs::confirm(QWidget* parent, const QString& text)
{
    // Ok is the default button, so Enter confirms; Escape or closing the box cancels.
    const auto answer = QMessageBox::warning(parent, QApplication::applicationName(), text,
                                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    return answer == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

QString QtDialogs::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, title, folder, qtFilter(filter));
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& title, const QString& path,
                                const QString& filter, const QString& defaultSuffix, Replacing replacing)
{
    const QString proposed = inExistingFolder(path);
    QFileDialog dialog(parent, title, proposed, qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Exactly one side asks about replacing a file: the dialog, unless the caller has said that it
    // does.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, replacing == Replacing::CallerAsks);
    // Added only when the name the user typed has no suffix.
    dialog.setDefaultSuffix(defaultSuffix);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool QtDialogs::printDialog(QWidget* parent, QPrinter* printer)
{
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool QtDialogs::pageSetupDialog(QWidget* parent, QPrinter* printer)
{
    QPageSetupDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::printPreview(QWidget* parent, QPrinter* printer, const std::function<void(QPrinter*)>& paint)
{
    QPrintPreviewDialog dialog(printer, parent);
    // The preview asks for painting again when its settings change, so `paint` may run several
    // times and must draw the whole document each time.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
    dialog.exec();
}

QString QtDialogs::inExistingFolder(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return path;
    QString folder = QFileInfo(path).absolutePath();
    // With only "/home/u" existing, "/home/u/a/b/x.txt" climbs from "/home/u/a/b" over "/home/u/a"
    // to "/home/u" and becomes "/home/u/x.txt". The root is its own parent, so the loop must stop
    // there.
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath())
        folder = QFileInfo(folder).path();
    return QDir(folder).filePath(QFileInfo(path).fileName());
}

QString QtDialogs::qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts go in pairs of name and patterns; a last name without patterns is dropped, so
    // "A|*.a|B" gives just "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // "*.*" means every file, also the many names here without a dot.
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        // Both values go in with one arg() call, so a "%2" within the name stays as it is.
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return entries.join(QStringLiteral(";;"));
}
