// The built Debian package: what it installs, and that it depends on every
// library its programs open at run time (those the library scan of the
// packaging cannot see). The package is built before these tests run.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include "support/fault_server.h"

namespace {

QString BinaryDir()
{
    return qEnvironmentVariable("VELTRANE_BINARY_DIR", QStringLiteral("."));
}

QString Package()
{
    const QStringList found = QDir(BinaryDir()).entryList({QStringLiteral("veltrane_*_amd64.deb")}, QDir::Files);
    return found.isEmpty() ? QString() : BinaryDir() + u'/' + found.constFirst();
}

QString Output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The package names of a Depends field, without versions; every
// alternative counts.
QSet<QString> DependedOn(const QString& field)
{
    QSet<QString> names;
    for (const QString& part : field.split(QRegularExpression(QStringLiteral("[,|]")), Qt::SkipEmptyParts))
        names.insert(part.trimmed().section(u' ', 0, 0).section(u':', 0, 0));
    names.remove(QString());
    return names;
}

// The libraries that `program` itself opened with dlopen, by the dynamic
// loader's own account of the run. The program keeps its state in `state`.
QStringList OpenedAtRunTime(const QString& program, const QStringList& arguments, const QString& state)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), state + u'/' + QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(60000);
    const QString log = QString::fromLocal8Bit(process.readAllStandardError());
    const QRegularExpression opened(QStringLiteral("file=(\\S+) \\[0\\];\\s+dynamically loaded by (\\S+)"));
    QStringList libraries;
    for (auto match = opened.globalMatch(log); match.hasNext();) {
        const QRegularExpressionMatch line = match.next();
        if (line.captured(2) == program && !libraries.contains(line.captured(1)))
            libraries.append(line.captured(1));
    }
    return libraries;
}

// The installed package that holds the library of that name, as the
// dynamic loader finds it; empty when none does.
QString OwnerOf(const QString& soname)
{
    void* library = ::dlopen(soname.toLocal8Bit().constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return QString();
    link_map* map = nullptr;
    const bool found = ::dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map;
    const QString path = found ? QFileInfo(QString::fromLocal8Bit(map->l_name)).canonicalFilePath() : QString();
    ::dlclose(library);
    // With /usr merged, the loader's /lib is the package's /usr/lib.
    for (const QString& candidate : {path, QStringLiteral("/usr") + path}) {
        const QString owner = Output(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), candidate});
        if (!owner.isEmpty())
            return owner.section(u':', 0, 0).trimmed();
    }
    return QString();
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = Package();
        ASSERT_FALSE(package.isEmpty()) << "no veltrane_*_amd64.deb in " << BinaryDir().toStdString();
    }
    QString package;
};

TEST_F(PackageTest, InstallsBothProgramsTheirManualPagesAndTheCues)
{
    const QString contents = Output(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), package});
    for (const char* path : {"./usr/bin/veltrane", "./usr/bin/veltrane-get", "./usr/share/man/man1/veltrane.1.gz",
                             "./usr/share/man/man1/veltrane-get.1.gz", "./usr/share/applications/veltrane.desktop",
                             "./usr/share/veltrane/Sounds/Complete3.wav"}) {
        EXPECT_TRUE(contents.contains(QStringLiteral(" ") + QString::fromLatin1(path) + u'\n')) << path;
    }
}

TEST_F(PackageTest, DependsOnEveryLibraryItsProgramsOpenAtRunTimeAndOnTheRussianCatalogues)
{
    const QSet<QString> depends = DependedOn(Output(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), package,
                                                                               QStringLiteral("Depends")}));
    EXPECT_TRUE(depends.contains(QStringLiteral("qt6-translations-l10n")));

    // The packaged program, run on a download, names what it opened.
    QTemporaryDir root;
    Output(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), package, root.path()});
    FaultServer server;
    server.on("/file.bin", [](const FaultServer::Request& r) { return FaultServer::file("bytes", r); });
    const QString program = root.filePath(QStringLiteral("usr/bin/veltrane-get"));
    const QStringList opened = OpenedAtRunTime(
        program, {QString::fromLatin1(server.url("/file.bin")), root.filePath(QStringLiteral("got"))},
        root.filePath(QStringLiteral("state")));
    ASSERT_FALSE(opened.isEmpty()) << "the download engine opened no library";
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("got/file.bin"))));
    for (const QString& library : opened) {
        const QString owner = OwnerOf(library);
        ASSERT_FALSE(owner.isEmpty()) << library.toStdString() << " belongs to no installed package";
        EXPECT_TRUE(depends.contains(owner)) << library.toStdString() << " of " << owner.toStdString()
                                             << " is missing from Depends";
    }
}

} // namespace
