// Every Platform bundle of the tree is built with named fields: the bundle
// holds two references of one type (`urls` and `handOver`), which a list in
// declaration order could swap without a word from the compiler.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(PlatformBundle, IsBuiltWithNamedFieldsEverywhere)
{
    static const QRegularExpression bundle(QStringLiteral(R"((?<!struct )\bPlatform(\s+\w+)?\s*\{\s*(\S))"));
    const QDir root(QStringLiteral(VELTRANE_SOURCE_DIR));
    int bundles = 0;
    QStringList positional;
    for (const char* folder : {"src", "tools", "bench", "tests"}) {
        QDirIterator it(root.filePath(QString::fromLatin1(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QString text = QString::fromUtf8(file.readAll());
            for (const QRegularExpressionMatch& match : bundle.globalMatch(text)) {
                ++bundles;
                if (match.captured(2) != u".")
                    positional.append(QStringLiteral("%1:%2").arg(root.relativeFilePath(file.fileName()))
                                          .arg(text.left(match.capturedStart()).count(u'\n') + 1));
            }
        }
    }
    // The bundles of main.cpp, the benchmark and the tests were found.
    EXPECT_GE(bundles, 8);
    EXPECT_TRUE(positional.isEmpty()) << positional.join(u'\n').toStdString();
}

} // namespace
