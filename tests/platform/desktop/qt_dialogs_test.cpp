// The save dialog on Qt's own file dialog, answered as a user would, and the
// filters of the file dialogs: the "Name|patterns" form as Qt's, where every
// file of "Все файлы" is matched, names without a dot too.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/desktop/qt_dialogs.h"

namespace {

// Presses Save in the file dialog as soon as it is open.
void AcceptTheFileDialog(QObject* context)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            static_cast<QDialog*>(dialog)->accept();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// A proposed file in a folder that does not exist is proposed in the
// nearest folder above it: the dialog would otherwise take the path as
// relative to whatever folder it shows and save there.
TEST(QtDialogs, TheSaveDialogProposesTheFileInAFolderItCanShow)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("there")));
    struct Case {
        QString proposed;
        QString expected;
    };
    const Case cases[] = {
        {root.filePath(QStringLiteral("there/setup.exe")), root.filePath(QStringLiteral("there/setup.exe"))},
        {root.filePath(QStringLiteral("missing/Downloads/setup.exe")), root.filePath(QStringLiteral("setup.exe"))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QtDialogs::inExistingFolder(c.proposed).toStdString(), c.expected.toStdString());
        QObject context;
        AcceptTheFileDialog(&context);
        QtDialogs dialogs;
        const QString chosen = dialogs.saveFileName(nullptr, QStringLiteral("Сохранение"), c.proposed, QString(),
                                                    QString(), Dialogs::Replacing::DialogAsks);
        EXPECT_EQ(chosen.toStdString(), c.expected.toStdString());
    }
    EXPECT_EQ(QtDialogs::inExistingFolder(QString()), QString());
    EXPECT_EQ(QtDialogs::inExistingFolder(QStringLiteral("page.html")), QStringLiteral("page.html"));
}

TEST(QtDialogsFilter, EntriesBecomeQtFiltersAndAllFilesMatchEveryName)
{
    const struct {
        const char* filter;
        const char* expected;
    } cases[] = {
        {"Веб страница HTML|*.html|Все файлы|*.*", "Веб страница HTML (*.html);;Все файлы (*)"},
        {"Все страницы|*.htm;*.html;*.php;*.php3;*.php4|Все файлы|*.*",
         "Все страницы (*.htm *.html *.php *.php3 *.php4);;Все файлы (*)"},
        {"Архивы|*.zip;*.*", "Архивы (*.zip *)"},
        {"Текст|*.txt;", "Текст (*.txt)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtDialogs::qtFilter(QString::fromUtf8(c.filter)), QString::fromUtf8(c.expected)) << c.filter;

    // The patterns as the dialog applies them.
    const QString entry = QtDialogs::qtFilter(QStringLiteral("Все файлы|*.*"));
    const QStringList patterns = entry.section(u'(', 1).chopped(1).split(u' ');
    for (const char* name : {"README", "Makefile", "page.html", ".profile", "archive.tar.gz"})
        EXPECT_TRUE(QDir::match(patterns, QString::fromLatin1(name))) << name;
}

// A caller that asks the question itself gets an existing file at once:
// the dialog asks nothing of its own.
TEST(QtDialogs, TheSaveDialogLeavesTheQuestionToTheCallerThatAsksIt)
{
    QTemporaryDir root;
    const QString existing = root.filePath(QStringLiteral("report.pdf"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QObject context;
    AcceptTheFileDialog(&context);
    QtDialogs dialogs;
    const QString chosen = dialogs.saveFileName(nullptr, QStringLiteral("Сохранение"), existing, QString(), QString(),
                                                Dialogs::Replacing::CallerAsks);
    EXPECT_EQ(chosen.toStdString(), existing.toStdString());
}

} // namespace
