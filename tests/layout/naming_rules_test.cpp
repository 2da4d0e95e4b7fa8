// The naming rule of free functions (README, Code layout): a function that a
// header publishes is PascalCase, a helper in a file's anonymous namespace
// camelCase. Namespace-scope code is not indented here, so the functions are
// the lines that start at the margin.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// A function's first line at the margin: its result type, its name, "(".
const QRegularExpression FunctionStart(
    QStringLiteral(R"(^(?:(?:static|inline|constexpr|\[\[nodiscard\]\])\s+)*[A-Za-z_][\w:<>,*& ]*[ *&](\w+)\()"));
const QRegularExpression NotAFunction(QStringLiteral(R"(^(?:return|class|struct|using|typedef|namespace)\b)"));

QStringList SourceFiles(const QString& pattern)
{
    QStringList files;
    const QDir root(QStringLiteral(VELTRANE_SOURCE_DIR));
    for (const char* folder : {"src", "tools", "bench"}) {
        QDirIterator it(root.filePath(QString::fromLatin1(folder)), {pattern}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    return files;
}

QStringList Lines(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n') : QStringList();
}

QString Place(const QString& path, int index, const QString& name)
{
    return QStringLiteral("%1:%2: %3").arg(QDir(QStringLiteral(VELTRANE_SOURCE_DIR)).relativeFilePath(path))
        .arg(index + 1)
        .arg(name);
}

TEST(NamingRules, PublishedFunctionsArePascalCaseAndLocalHelpersCamelCase)
{
    QStringList broken;
    int published = 0;
    int local = 0;
    for (const QString& header : SourceFiles(QStringLiteral("*.h"))) {
        const QStringList lines = Lines(header);
        for (int i = 0; i < lines.size(); ++i) {
            const QString name = FunctionStart.match(lines[i]).captured(1);
            if (name.isEmpty() || NotAFunction.match(lines[i]).hasMatch())
                continue;
            ++published;
            if (!name.front().isUpper())
                broken.append(Place(header, i, name) + QStringLiteral(" is published: PascalCase"));
        }
    }
    for (const QString& source : SourceFiles(QStringLiteral("*.cpp"))) {
        const QStringList lines = Lines(source);
        bool inLocal = false;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i] == u"namespace {")
                inLocal = true;
            else if (lines[i].startsWith(u"} // namespace"))
                inLocal = false;
            const QString name = FunctionStart.match(lines[i]).captured(1);
            // An object made with arguments ("const QColor Blue(...);") ends its line.
            if (!inLocal || name.isEmpty() || NotAFunction.match(lines[i]).hasMatch() || lines[i].endsWith(u';'))
                continue;
            ++local;
            if (!name.front().isLower())
                broken.append(Place(source, i, name) + QStringLiteral(" is local to its file: camelCase"));
        }
    }
    // The tree's functions were found, not none.
    EXPECT_GT(published, 30);
    EXPECT_GT(local, 100);
    EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
}

} // namespace
