// veltrane-get [options] ADDRESS FOLDER
//
// Downloads one address into FOLDER with the download component and its
// binding, printing every event of the component as one line. A partial
// file that an interrupted download of the same address left (the browser's
// or this program's) is resumed; any other file of the name stays as it is
// and the download takes the next free name. A download that fails by a
// transient fault with its partial kept is continued by itself (--retries,
// AutoResume's waits). A file the server gives in ranges goes over up to
// four connections (-x). Exits 0 only when the download finished.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

#include "downloads/auto_resume.h"
#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_texts.h"
#include "platform/desktop/app_paths.h"
#include "platform/desktop/file_size_limit.h"
#include "platform/desktop/posix_file_system.h"
#include "platform/desktop/system_clock.h"
#include "platform/desktop/termination_signals.h"
#include "platform/net/curl_url_service.h"
#include "platform/storage/sqlite_unfinished_downloads.h"

namespace {

void print(const QString& line)
{
    // The temporary UTF-8 bytes live until the end of this statement, long enough for fputs.
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // Output to a pipe is buffered in blocks, so without the flush a reading program would get the
    // events late.
    std::fflush(stdout);
}

const char* signalName(int number)
{
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The automatic continuations of the one download.
struct Retrying {
    QString address;
    // Upper bound on continuations; 0 allows none. The signal handler in main lowers it to stop
    // further ones.
    int tries = AutoResume::DefaultTries;
    // Counts a continuation when it is scheduled, not when it starts.
    int done = 0;
};

// Continues the failed download later, when its end and the attempts left
// allow; false when it is over.
bool retryLater(TIEDownload& component, const TBSCB& failed, HResult result, Retrying& retrying)
{
    // Without a record under the file's path there is nothing to resume, so the failure is final.
    if (!component.unfinishedDownloads().find(failed.FullPath()))
        return false;
    // The attempt asked about is the next one: with none done and 5 allowed, it is attempt 1 of 5.
    // The count itself goes up only after a wait was granted.
    const auto wait = AutoResume::Delay(result, failed.ResponseCode, failed.RetryAfter, retrying.done + 1,
                                        retrying.tries);
    if (!wait)
        return false;
    ++retrying.done;
    print(QStringLiteral("Retry after=%1 attempt=%2 of=%3").arg(*wait).arg(retrying.done).arg(retrying.tries));
    // The wait is in seconds and the timer takes milliseconds, so 5 becomes 5000. With the
    // component as context, the timer is dropped if the component goes first. The captured
    // references stay valid because both objects live in main until the event loop has ended.
    QTimer::singleShot(*wait * 1000, &component, [&component, &retrying] { component.StartDownload(retrying.address); });
    return true;
}

// Gives the component one handler for each event it prints; OnComplete also decides between
// another attempt and the end of the program. The handlers keep references to the arguments, so
// exitCode and retrying must outlive the download.
void connectEvents(TIEDownload& component, int& exitCode, Retrying& retrying)
{
    component.OnBinding = [](TBSCB* sender, bool&) {
        print(QStringLiteral("OnBinding file=%1 size=%2 host=%3")
                  .arg(quoted(sender->FileName)).arg(sender->FileSize).arg(sender->SourceHost));
    };
    component.OnBusyStateChange = [](TIEDownload* sender) {
        print(QStringLiteral("OnBusyStateChange busy=%1").arg(sender->DownloadBusy() ? 1 : 0));
    };
    component.OnStatusText = [](TBSCB*, const QString& text) { print(QStringLiteral("OnStatusText ") + quoted(text)); };
    component.OnRespondText = [](TBSCB*, const QString& text) { print(QStringLiteral("OnRespondText ") + quoted(text)); };
    component.OnErrorText = [](TBSCB*, const QString& text) { print(QStringLiteral("OnErrorText ") + quoted(text)); };
    // The last line ends with the status the manager's row shows last.
    auto rowStatus = std::make_shared<QString>();
    // The status text is shared through a pointer because this function returns before the
    // handlers run, and OnComplete needs the last value stored here.
    component.OnProgress = [rowStatus](TBSCB*, quint64 progress, quint64 progressMax, quint32 code,
                                       const QString& text, const QString& downloaded, const QString& elapsed,
                                       const QString& speed, const QString& remaining, const QString& status) {
        *rowStatus = status;
        // The texts go in through a single arg() call, so a percent sign followed by a digit
        // inside one of them is not taken for a place to fill.
        print(QStringLiteral("OnProgress code=%1 progress=%2 max=%3 status=%4 text=%5 downloaded=%6 elapsed=%7 "
                             "speed=%8 remaining=%9")
                  .arg(code).arg(progress).arg(progressMax)
                  .arg(quoted(status), quoted(text), quoted(downloaded), quoted(elapsed), quoted(speed),
                       quoted(remaining)));
    };
    // The action is printed but left as it came in, so the component's own choice stands.
    component.OnResume = [](TBSCB*, const QString& name, quint32& action) {
        print(QStringLiteral("OnResume file=%1 action=%2").arg(quoted(name)).arg(action));
    };
    component.OnBeginningTransaction = [](TBSCB*, const QString& url, const QString&, quint32, QString& headers) {
        // The headers are copied before the replacement, which would otherwise change the caller's
        // string. Line ends are shown as visible backslash sequences, so the event stays on one
        // line of output.
        print(QStringLiteral("OnBeginningTransaction url=%1 headers=%2")
                  .arg(quoted(url), quoted(QString(headers).replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")))));
        return S_OK;
    };
    component.OnResponse = [](TBSCB*, quint32 code, const QString&, const QString&, QString&) {
        print(QStringLiteral("OnResponse code=%1").arg(code));
        return S_OK;
    };
    component.OnAuthenticate = [&component](TBSCB*, QWidget*&, QString& userName, QString& password) {
        // Only the user name is printed; the password stays out of the output.
        print(QStringLiteral("OnAuthenticate user=%1").arg(quoted(component.UserName)));
        // What the binding answers without a handler.
        userName = component.UserName;
        password = component.Password;
        return S_OK;
    };
    // Only looking at the bytes: the download may use several connections.
    component.OnDataSeen = [](TBSCB*, quint64, QByteArrayView bytes) {
        print(QStringLiteral("OnData length=%1").arg(bytes.size()));
    };
    component.OnSecurityProblem = [](TBSCB*, quint32 problem) {
        print(QStringLiteral("OnSecurityProblem problem=%1 %2").arg(problem).arg(quoted(ErrorText(HResult(problem)))));
        return S_FALSE;
    };
    component.OnComplete = [&component, &exitCode, &retrying, rowStatus](TBSCB* sender, QIODevice*,
                                                                         HResult result) {
        print(QStringLiteral("OnComplete result=%1 file=%2 text=%3")
                  .arg(result).arg(quoted(sender->FullPath()), quoted(*rowStatus)));
        // Set before a retry is considered, so a signal during the wait before the next attempt
        // ends the program with 1. A later success sets it back to 0.
        exitCode = result == S_OK ? 0 : 1;
        // Returning without exit() keeps the event loop running, which the retry timer needs.
        if (result != S_OK && retryLater(component, *sender, result, retrying))
            return;
        QCoreApplication::exit(exitCode);
    };
}

} // namespace

// Reads the options, sets up the component and runs the event loop until OnComplete or a signal
// ends it. Returns 0 for a finished download, 1 for a failed one, 2 for bad arguments, and 128
// plus the signal number when stopped by a signal.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Downloads ADDRESS into FOLDER."));
    parser.addHelpOption();
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User name for the server."), QStringLiteral("NAME"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Password for the server."),
                                      QStringLiteral("TEXT"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), QStringLiteral("Time-out without data."),
                                     QStringLiteral("MS"));
    const QCommandLineOption proxy(QStringLiteral("proxy"), QStringLiteral("HTTP proxy."), QStringLiteral("HOST:PORT"));
    const QCommandLineOption agent(QStringLiteral("user-agent"), QStringLiteral("Added to the user agent."),
                                   QStringLiteral("TEXT"));
    const QCommandLineOption header(QStringLiteral("header"), QStringLiteral("Extra request header (repeatable)."),
                                    QStringLiteral("Name: value"));
    const QCommandLineOption retries(QStringLiteral("retries"),
                                     QStringLiteral("Continuations after a transient fault (default 5, 0 for none)."),
                                     QStringLiteral("N"));
    const QCommandLineOption connections(QStringList{QStringLiteral("x"), QStringLiteral("connections")},
                                         QStringLiteral("Connections for one file, 1 to 16 (default 4)."),
                                         QStringLiteral("N"));
    parser.addOptions({user, password, timeout, proxy, agent, header, retries, connections});
    parser.addPositionalArgument(QStringLiteral("ADDRESS"), QStringLiteral("http or https address"));
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QStringLiteral("target folder"));
    // Ends the program itself on --help or an unknown option, so the code below sees known options
    // only.
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    // The flags start as true so that an option left out does not count as wrong. They are needed
    // because toInt() gives 0 for unreadable text, and 0 is a valid value here.
    bool timeoutOk = true;
    const int timeoutMs = parser.isSet(timeout) ? parser.value(timeout).toInt(&timeoutOk) : 0;
    bool retriesOk = true;
    Retrying retrying;
    // value(0) gives an empty string when no address was passed; the number of arguments is
    // checked further down.
    retrying.address = arguments.value(0);
    if (parser.isSet(retries))
        retrying.tries = parser.value(retries).toInt(&retriesOk);
    bool connectionsOk = true;
    const int connectionCount = parser.isSet(connections) ? parser.value(connections).toInt(&connectionsOk) : 4;
    QString proxyHost;
    int proxyPort = 0;
    if (parser.isSet(proxy)) {
        const QString value = parser.value(proxy);
        // Splitting at the last colon keeps colons inside the host: "[::1]:8080" gives "[::1]" and
        // 8080.
        const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        proxyHost = value.left(colon);
        proxyPort = value.mid(colon + 1).toInt(&portOk);
        // A plain "3128" has no colon, so the position is -1 and the whole text would pass as both
        // host and port; ":3128" has an empty host at position 0. The first test rejects both.
        if (colon <= 0 || !portOk || proxyPort <= 0 || proxyPort > 65535) {
            std::fprintf(stderr, "veltrane-get: --proxy wants HOST:PORT\n");
            return 2;
        }
    }
    // All numbers are checked in one place, before any service or store is opened. For example, -x
    // 17 or --retries -1 prints the help and returns 2.
    if (arguments.size() != 2 || !timeoutOk || timeoutMs < 0 || !retriesOk || retrying.tries < 0 || !connectionsOk
        || connectionCount < 1 || connectionCount > 16) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }

    IgnoreFileSizeLimitSignal();
    CurlUrlService service;
    PosixFileSystem files;
    // The browser's record of unfinished downloads: either program resumes
    // what the other left.
    SqliteUnfinishedDownloads unfinished(
        AppPaths::fromEnvironment(QCoreApplication::applicationDirPath()).unfinishedDownloads());
    // A notice from the store is only reported; the download goes on.
    if (!unfinished.notice().isEmpty())
        std::fprintf(stderr, "veltrane-get: %s\n", qPrintable(unfinished.notice()));
    SystemClock clock;
    // Declared after the services, record store and clock it is given, so it is destroyed before
    // them.
    TIEDownload component(service, files, unfinished, clock, QCoreApplication::applicationDirPath());
    component.DownloadMethod = TDownloadMethod::dlFile;
    // Made absolute and ended with a slash: "out" under /tmp becomes "/tmp/out/".
    component.DownloadDir = QDir(arguments[1]).absolutePath() + QLatin1Char('/');
    // Stays 0 when --timeout is not given.
    component.TimeOut = timeoutMs;
    component.Connections = connectionCount;
    component.UserName = parser.value(user);
    component.Password = parser.value(password);
    component.UserAgent = parser.value(agent);
    component.setAdditionalHeader(parser.values(header));
    if (!proxyHost.isEmpty()) {
        component.ProxySettings.AutoLoadProxy = true;
        component.ProxySettings.Server = proxyHost;
        component.ProxySettings.Port = proxyPort;
    }
    component.Loaded();
    // Counts as failed until OnComplete says otherwise.
    int exitCode = 1;
    // The handlers must be in place before StartDownload(), which may already complete within the
    // call.
    connectEvents(component, exitCode, retrying);
    // A signal stops the download as closing the manager does: what it holds
    // reaches the file, which stays with its record to be resumed.
    int stoppedBy = 0;
    TerminationSignals termination({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&termination, &TerminationSignals::requested, &app, [&](int number) {
        // The first signal decides the reported name and exit code; later ones are ignored.
        if (stoppedBy != 0)
            return;
        stoppedBy = number;
        // Leaves no attempts: with 2 done, retryLater() would ask for attempt 3 of 2.
        retrying.tries = retrying.done;
        // Between two attempts no binding runs, so no OnComplete would come to end the loop, and
        // it is ended here. Otherwise the cancelled download ends it through OnComplete.
        if (component.RunningBindings().isEmpty())
            QCoreApplication::exit(exitCode);
        else
            component.CancelAll();
    });
    // exit() has no effect before exec() runs, so a download that is over within this call must be
    // answered by returning its code directly, not by entering the loop.
    component.StartDownload(arguments[0]);
    // A download refused at once has completed already.
    if (component.RunningBindings().isEmpty())
        return exitCode;
    app.exec();
    // A download that finished although a signal came still counts as a success.
    if (stoppedBy == 0 || exitCode == 0)
        return exitCode;
    std::fprintf(stderr, "veltrane-get: stopped by %s; what was downloaded is kept to be resumed by the next run\n",
                 signalName(stoppedBy));
    // The shell's convention for a program ended by a signal: SIGINT, number 2, gives 130 and
    // SIGTERM, number 15, gives 143.
    return 128 + stoppedBy;
}
