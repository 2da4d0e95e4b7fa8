// The save dialog on Qt's own file dialog, answered as a user would.
#include <QApplication>
#include <QDir>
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
        const QString chosen =
            dialogs.saveFileName(nullptr, QStringLiteral("Сохранение"), c.proposed, QString(), QString());
        EXPECT_EQ(chosen.toStdString(), c.expected.toStdString());
    }
    EXPECT_EQ(QtDialogs::inExistingFolder(QString()), QString());
    EXPECT_EQ(QtDialogs::inExistingFolder(QStringLiteral("page.html")), QStringLiteral("page.html"));
}

} // namespace
