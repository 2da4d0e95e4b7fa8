// The folders of this user alone; what the download window does with a
// name planted under the usual one is in its own tests.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/private_folder.h"

namespace {

// Reads the mode with lstat, so a link in the folder's place would report its own bits and not its
// target's. A failed lstat gives 0, which can't be taken for the expected 0700.
mode_t ModeOf(const QString& folder)
{
    struct stat info {};
    // The folders under test end in a slash, and lstat would follow a link named that way;
    // cleanPath takes the slash off first.
    return ::lstat(QFile::encodeName(QDir::cleanPath(folder)).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(PrivateFolder, EveryNewOneIsFreshAndClosedToOthers)
{
    QTemporaryDir parent;
    const QString first = NewPrivateFolder(parent.path(), QStringLiteral("engine-"));
    const QString second = NewPrivateFolder(parent.path(), QStringLiteral("engine-"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    for (const QString& folder : {first, second}) {
        EXPECT_TRUE(folder.startsWith(parent.path() + QStringLiteral("/engine-"))) << qPrintable(folder);
        EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
        EXPECT_EQ(ModeOf(folder), 0700u);
        EXPECT_TRUE(IsPrivateFolder(folder));
    }
    // A missing parent is not made on the way: the answer is an empty string.
    EXPECT_TRUE(NewPrivateFolder(parent.filePath(QStringLiteral("missing")), QStringLiteral("engine-")).isEmpty());
}

TEST(PrivateFolder, TheUserFolderIsMadePrivateWhateverTheUmask)
{
    QTemporaryDir parent;
    // A umask that takes the owner's write right too: the folder still gets 0700.
    const mode_t saved = ::umask(0277);
    // Under this umask a plain mkdir asking for 0700 would leave 0500, since 0700 & ~0277 drops
    // the write bit. The umask belongs to the whole process, so it is put back before anything is
    // checked.
    const QString folder = UserPrivateFolder(parent.path(), QStringLiteral("veltrane-"));
    ::umask(saved);
    EXPECT_EQ(folder, parent.path() + QStringLiteral("/veltrane-%1/").arg(::geteuid()));
    EXPECT_EQ(ModeOf(folder), 0700u);
    // Unlike NewPrivateFolder, a second call accepts the folder already there and returns the same
    // path.
    EXPECT_EQ(UserPrivateFolder(parent.path(), QStringLiteral("veltrane-")), folder);
}

TEST(PrivateFolder, OnlyAFolderOfThisUserClosedToOthersCounts)
{
    QTemporaryDir parent;
    QDir dir(parent.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("open")));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("open"))).constData(), 0750), 0);
    ASSERT_TRUE(dir.mkdir(QStringLiteral("closed")));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("closed"))).constData(), 0700), 0);
    // The link leads to a folder that passes by itself, so refusing it shows that the link is
    // judged and not its target.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("closed")), dir.filePath(QStringLiteral("link"))));
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // With access for the owner alone, the file can be refused only for not being a folder.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(IsPrivateFolder(dir.filePath(QStringLiteral("closed"))));
    for (const char* name : {"open", "link", "file", "missing"})
        EXPECT_FALSE(IsPrivateFolder(dir.filePath(QString::fromLatin1(name)))) << name;
}
