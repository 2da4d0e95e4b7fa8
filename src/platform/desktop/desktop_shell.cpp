#include "platform/desktop/desktop_shell.h"

#include <cerrno>
#include <cmath>
#include <memory>
#include <unistd.h>

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QTextStream>
#include <QTimer>

#include "platform/desktop/desktop_bus.h"
#include "platform/desktop/folder_path.h"
#include "platform/desktop/theme_icon.h"

namespace {

// The longest the desktop may take to name a handler.
constexpr int SchemeQueryLimitMs = 5000;
// What is kept of a program's error output: its last lines.
constexpr qsizetype ErrorOutputLimit = 4096;

// The last line a program wrote, without its ending.
QString lastLine(const QByteArray& output)
{
    const QStringList lines = QString::fromLocal8Bit(output).split(u'\n', Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->trimmed().isEmpty())
            return line->trimmed();
    }
    return QString();
}

// The entries of one group of a desktop-entry style file (mimeapps.list,
// *.desktop): "key=value" lines, comments and other groups skipped.
QHash<QString, QString> readGroup(const QString& path, const QString& group)
{
    QHash<QString, QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
        } else if (inGroup && !line.startsWith(u'#')) {
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0)
                entries.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return entries;
}

// mimeapps.list files in the order the XDG rules give them precedence.
QStringList mimeAppsLists()
{
    QStringList desktops;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        desktops.append(desktop.toLower() + QStringLiteral("-mimeapps.list"));
    desktops.append(QStringLiteral("mimeapps.list"));
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders += QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QStringList lists;
    for (const QString& folder : folders) {
        for (const QString& name : desktops)
            lists.append(QDir(folder).filePath(name));
    }
    return lists;
}

QString desktopFile(const QString& id)
{
    // Only plain ids: an id from the file must not reach other folders.
    if (id.isEmpty() || id.contains(u'/') || !id.endsWith(QLatin1String(".desktop")))
        return QString();
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id);
}

QString applicationName(const QString& path, const QString& id)
{
    const QHash<QString, QString> entry = readGroup(path, QStringLiteral("Desktop Entry"));
    const QString locale = QLocale().name();  // "ru_RU"
    for (const QString& key : {QStringLiteral("Name[%1]").arg(locale),
                               QStringLiteral("Name[%1]").arg(locale.section(u'_', 0, 0)), QStringLiteral("Name")}) {
        const QString name = entry.value(key);
        if (!name.isEmpty())
            return name;
    }
    return id.chopped(int(qstrlen(".desktop")));
}

// The name of the first installed program associated by default with
// `mimeType`, or empty.
QString defaultApplication(const QString& mimeType)
{
    for (const QString& list : mimeAppsLists()) {
        const QString ids = readGroup(list, QStringLiteral("Default Applications")).value(mimeType);
        for (const QString& id : ids.split(u';', Qt::SkipEmptyParts)) {
            const QString path = desktopFile(id.trimmed());
            if (!path.isEmpty())
                return applicationName(path, id.trimmed());
        }
    }
    return QString();
}

} // namespace

DesktopShell::DesktopShell(const QString& busAddress) : m_busName(DesktopBus(busAddress).name())
{
}

bool DesktopShell::openUrl(const QUrl& address)
{
    if (address.isEmpty() || !address.isValid() || address.isRelative())
        return false;
    return QDesktopServices::openUrl(address);
}

void DesktopShell::openFile(const QString& path, QObject* context, std::function<void(const QString& reason)> done)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (::access(QFile::encodeName(absolute).constData(), R_OK) != 0) {
        done(qt_error_string(errno));
        return;
    }
    const QString opener = QStringLiteral("xdg-open");
    if (QStandardPaths::findExecutable(opener).isEmpty()) {
        done(opener + QStringLiteral(": ") + qt_error_string(ENOENT));
        return;
    }
    // xdg-open ends once the desktop took the file; on some desktops only
    // when the program it started ends. Its message says why it failed.
    run(opener, {absolute}, Output::Discarded, 0, context,
        [opener, done](QProcess& process, const QByteArray& errors) {
            if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
                done(QString());
                return;
            }
            const QString message = lastLine(errors);
            if (!message.isEmpty())
                done(message);
            else if (process.exitStatus() == QProcess::NormalExit)
                done(opener + QStringLiteral(": код завершения %1").arg(process.exitCode()));
            else
                done(opener + QStringLiteral(": ") + process.errorString());
        },
        [opener, done](const QString& reason) { done(opener + QStringLiteral(": ") + reason); });
}

void DesktopShell::showInFolder(const QString& path, QObject* context, std::function<void(bool shown)> done)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        done(false);
        return;
    }
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    const QDBusConnection bus(m_busName);
    if (!bus.isConnected()) {
        done(QDesktopServices::openUrl(folder));
        return;
    }
    // The bus starts a file manager that can be started; where none runs or
    // can be, it says so, and the folder is opened instead.
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
    auto* reply = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(reply, &QDBusPendingCallWatcher::finished, context, [folder, done](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        done(!answered->isError() || QDesktopServices::openUrl(folder));
    });
}

QString DesktopShell::typeName(const QString& fileName) const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QString() : type.comment();
}

QIcon DesktopShell::typeIcon(const QString& fileName) const
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QIcon generic = ThemeIcon(type.genericIconName(), QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    return ThemeIcon(type.iconName(), generic);
}

QString DesktopShell::sizeText(qint64 bytes) const
{
    // Units of 1024 named kB, MB, ...; below 1000 of a unit, with as many
    // decimals as make three significant digits (cut, never rounded up, so
    // 1023 bytes do not read "1,00 кБ").
    const QLocale locale;
    if (bytes > -1000 && bytes < 1000)
        return locale.formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
    // A long double holds every 64-bit count exactly, so the cut is exact.
    long double value = bytes;
    qint64 unit = 1;
    while (std::fabs(value) >= 1000 && unit <= (qint64(1) << 50)) {
        value /= 1024;
        unit *= 1024;
    }
    const int decimals = std::fabs(value) < 10 ? 2 : std::fabs(value) < 100 ? 1 : 0;
    const long double scale = decimals == 2 ? 100 : decimals == 1 ? 10 : 1;
    const double cut = double(std::trunc(value * scale) / scale);
    // formattedDataSize gives the locale's unit name for a whole unit count.
    const QString unitText = locale.formattedDataSize(unit, 0, QLocale::DataSizeTraditionalFormat)
                                 .section(u' ', 1);
    return locale.toString(cut, 'f', decimals) + u' ' + unitText;
}

QString DesktopShell::tempFolder() const
{
    return WithSlash(QDir::tempPath());
}

QString DesktopShell::downloadFolder() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // One that cannot be made leaves the save dialog to start above it.
    QDir().mkpath(folder);
    return WithSlash(folder);
}

void DesktopShell::schemeHandler(const QString& scheme, QObject* context,
                                 std::function<void(const QString& handler)> done)
{
    run(QStringLiteral("xdg-mime"),
        {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme},
        Output::Read, SchemeQueryLimitMs, context,
        [done](QProcess& query, const QByteArray&) {
            const bool answered = query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0;
            done(answered ? QString::fromUtf8(query.readAllStandardOutput()).trimmed() : QString());
        },
        [done](const QString&) { done(QString()); });
}

void DesktopShell::run(const QString& program, const QStringList& arguments, Output output, int limitMs,
                       QObject* context,
                       std::function<void(QProcess& process, const QByteArray& errors)> finished,
                       std::function<void(const QString& reason)> failed)
{
    auto* process = new QProcess(&m_programs);
    process->setStandardInputFile(QProcess::nullDevice());
    if (output == Output::Discarded)
        process->setStandardOutputFile(QProcess::nullDevice());
    auto errors = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errors] {
        *errors = (*errors + process->readAllStandardError()).right(ErrorOutputLimit);
    });
    QObject::connect(process, &QProcess::finished, context, [process, errors, finished] {
        *errors += process->readAllStandardError();
        finished(*process, *errors);
    });
    QObject::connect(process, &QProcess::errorOccurred, context, [process, failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failed(process->errorString());
    });
    // Freed once it is over, whoever listened.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    if (limitMs > 0)
        QTimer::singleShot(limitMs, process, &QProcess::kill);
    process->start(program, arguments);
}

QString DesktopShell::defaultWebBrowser() const
{
    const QString browser = defaultApplication(QStringLiteral("x-scheme-handler/http"));
    return browser.isEmpty() ? defaultApplication(QStringLiteral("text/html")) : browser;
}
