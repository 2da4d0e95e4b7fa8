// Every Platform bundle of the tree is built with named fields: the bundle
// holds two references of one type (`urls` and `handOver`), which a list in
// declaration order could swap without a word from the compiler.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(PlatformBundle, IsBuiltWithNamedFieldsEverywhere)
{
    static const QRegularExpression bundle(QStringLiteral(R"((?<!struct )\bPlatform(\s+\w+)?\s*\{\s*(\S))"));
    const QDir root(QStringLiteral(VELTRANE_SOURCE_DIR));
    QSet<QString> withBundles;
    QStringList positional;
    for (const char* folder : {"src", "tools", "bench", "tests"}) {
        QDirIterator it(root.filePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            for (const QRegularExpressionMatch& match : bundle.globalMatch(text)) {
                withBundles.insert(root.relativeFilePath(file.fileName()));
                if (match.captured(2) != u".")
                    positional.append(QStringLiteral("%1:%2").arg(root.relativeFilePath(file.fileName()))
                                          .arg(text.left(match.capturedStart()).count(u'\n') + 1));
            }
        }
    }
    // The bundles of main.cpp, the benchmark and the tests' fakes were found.
    for (const char* path : {"src/main.cpp", "bench/download_throughput.cpp", "tests/support/fake_platform.h"})
        EXPECT_TRUE(withBundles.contains(QString::fromLatin1(path))) << path;
    EXPECT_TRUE(positional.isEmpty()) << positional.join(u'\n').toStdString();
}

} // namespace
