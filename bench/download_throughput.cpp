// Download throughput of the project's URL service against the curl tool,
// one download at a time and many at once.
//
//   download_throughput FOLDER [SIZE_MIB...]     (default sizes: 256 1024)
//   download_throughput --manager FOLDER [SIZE_MIB...]
//   download_throughput [--manager] --parallel N FOLDER [SIZE_MIB]     (default size: 256)
//   download_throughput --rows FOLDER
//   download_throughput --segmented FOLDER [SIZE_MIB]     (default size: 64)
//
// Creates the files in a new folder inside FOLDER (a folder on the real
// disk), serves them from 127.0.0.1 with sendfile and deletes every file at
// the end. Each side runs
// in a process of its own, three runs, the sides taking turns at going first;
// every downloaded file is compared byte for byte with its source, and a
// wrong byte fails the run.
//
// One download: each size three times with the download component (a child
// process running this program with --child) and three times with the curl
// tool; prints the median times, their ratio, CPU seconds per GiB, the
// project's peak RSS and its growth during the download, and the 99th
// percentile of the delay of a 1 ms timer on the same event loop. With
// --manager the project's side is the download manager window instead of the
// bare component: the download is handed over as a page hands it, the request
// dialog is answered with "Сохранить" and the window's rows and bar follow it
// (offscreen when there is no display).
//
// --parallel N: N files of the size at once, with the component (N bindings
// in one process), the manager window (every request dialog answered), `curl
// --parallel --parallel-max N`, `aria2c -j N -x 1` and N veltrane-get
// processes at once (printed as the project's sides over them); with --manager the
// component's side is left out. Prints per side the aggregate MiB/s, CPU
// seconds per GiB, peak RSS and, for the project's sides, the RSS growth per
// download, the 1 ms timer's 99th percentile, and how long a click on the
// manager's list waits for its handler while all N run.
//
// One download also runs `dd if=/dev/zero` writing the same size into the
// same folder (the page cache), and prints the project's speed over dd's.
//
// --segmented: one file from a server that paces each connection to
// 8 MiB/s, with the component on 1, 4 and 16 connections against curl (at 1)
// and `aria2c -x N -s N -k 1M` (at 4 and 16); prints the median times and
// the project's time over the peer's.
//
// --rows: the manager with 1,000 finished rows and with 10, each time with 8
// downloads from a server paced to 16 MiB/s per connection; prints the UI
// thread's CPU time per second of download with both and their ratio.
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_form.h"
#include "downloads/download_request.h"
#include "file_server.h"
#include "platform/desktop/desktop_shell.h"
#include "platform/desktop/notifications.h"
#include "platform/desktop/posix_file_system.h"
#include "platform/desktop/qt_dialogs.h"
#include "platform/desktop/sound_effect_player.h"
#include "platform/desktop/system_clock.h"
#include "platform/engine/web_engine_view_factory.h"
#include "platform/net/curl_url_service.h"
#include "platform/net/hand_over_url_service.h"
#include "platform/platform.h"
#include "platform/storage/ini_file_factory.h"
#include "platform/storage/sodium_data_protection.h"
#include "platform/storage/sqlite_key_store.h"
#include "platform/storage/sqlite_unfinished_downloads.h"
#include "platform/storage/zone_map.h"

namespace {

constexpr long RowsFileMib = 64;
constexpr long RowsPace = 16L * 1024 * 1024;
constexpr int RowsRunning = 8;

long rssKb()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double secondsOf(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

double processCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec time {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// A 1 ms timer on the running loop that records how late each tick comes.
class TickDelays {
public:
    TickDelays()
    {
        m_delays.reserve(1 << 20);
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, &m_tick, [this] {
            m_delays.push_back(std::max(0.0, double(m_sinceTick.nsecsElapsed()) / 1e6 - 1.0));
            m_sinceTick.restart();
        });
    }
    void start()
    {
        m_sinceTick.start();
        m_tick.start(1);
    }
    // In milliseconds; 0 without a tick.
    double percentile99()
    {
        if (m_delays.empty())
            return 0;
        std::sort(m_delays.begin(), m_delays.end());
        return m_delays[std::min(m_delays.size() - 1, size_t(double(m_delays.size()) * 0.99))];
    }

private:
    std::vector<double> m_delays;
    QElapsedTimer m_sinceTick;
    QTimer m_tick;
};

// What a measured run reports to the parent, one line on its standard output.
struct ChildReport {
    HResult result = E_FAIL;  // S_OK when every download succeeded
    double p99 = 0;           // of the 1 ms timer, in ms
    long rssBeforeKb = 0;     // when the downloads started
    double cpuBefore = 0;     // CPU seconds of the process when the downloads started
    double seconds = 0;       // from the first start to the last completion
    double uiSeconds = 0;     // CPU time of the UI thread in that span
    double clickMs = -1;      // the longest wait of a click for its handler; -1 without clicks

    void print() const
    {
        std::printf("%d %.3f %ld %.6f %.6f %.6f %.3f\n", result, p99, rssBeforeKb, cpuBefore, seconds, uiSeconds,
                    clickMs);
    }
    bool parse(const std::string& line)
    {
        return std::sscanf(line.c_str(), "%d %lf %ld %lf %lf %lf %lf", &result, &p99, &rssBeforeKb, &cpuBefore,
                           &seconds, &uiSeconds, &clickMs)
            == 7;
    }
};

// The span of the downloads of a measured run and what they cost.
class RunClock {
public:
    void start(ChildReport& report)
    {
        report.rssBeforeKb = rssKb();
        report.cpuBefore = processCpuSeconds();
        m_uiBefore = threadCpuSeconds();
        m_wall.start();
    }
    void stop(ChildReport& report) const
    {
        report.seconds = double(m_wall.nsecsElapsed()) / 1e9;
        report.uiSeconds = threadCpuSeconds() - m_uiBefore;
    }

private:
    QElapsedTimer m_wall;
    double m_uiBefore = 0;
};

// Counts the completions of a run's downloads and keeps its first failure.
class Completions {
public:
    explicit Completions(qsizetype expected) : m_left(expected) {}
    // True when this was the last one.
    bool add(HResult result)
    {
        if (Failed(result) && Succeeded(m_result))
            m_result = result;
        return --m_left == 0;
    }
    bool done() const { return m_left <= 0; }
    HResult result() const { return m_result; }

private:
    qsizetype m_left;
    HResult m_result = S_OK;
};

// The connections of each download of the project's sides: the segmented
// run sets them; one otherwise.
int benchConnections()
{
    return std::max(1, qEnvironmentVariableIntValue("VELTRANE_BENCH_CONNECTIONS"));
}

QStringList argumentList(int argc, char** argv, int first)
{
    QStringList arguments;
    for (int i = first; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// The measured run of the component: `--child FOLDER URL...`, every download
// at once on one Qt loop with a 1 ms timer beside them.
int childComponent(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QStringList urls = argumentList(argc, argv, 3);
    CurlUrlService service;
    PosixFileSystem files;
    const QString state = folder + QStringLiteral("/.component-state");
    SqliteUnfinishedDownloads unfinished(state + QStringLiteral("/downloads.db"));
    SystemClock clock;
    TIEDownload component(service, files, unfinished, clock, folder);
    component.DownloadMethod = TDownloadMethod::dlFile;
    component.DownloadDir = folder + QLatin1Char('/');
    component.setAdditionalHeader({});
    component.Connections = benchConnections();
    ChildReport report;
    RunClock run;
    Completions completions(urls.size());
    component.OnComplete = [&](TBSCB*, QIODevice*, HResult result) {
        if (completions.add(result)) {
            run.stop(report);
            app.quit();
        }
    };
    TickDelays delays;
    run.start(report);
    delays.start();
    for (const QString& url : urls)
        component.StartDownload(url);
    if (!completions.done())
        app.exec();
    report.result = completions.result();
    report.p99 = delays.percentile99();
    report.print();
    QDir(state).removeRecursively();
    return report.result == S_OK ? 0 : 1;
}

// The save dialog of a user who keeps the suggested name in the bench's folder.
// A measured run tells the desktop nothing.
class NoNotifications : public Notifications {
public:
    void notify(const QString&, const QString&, std::function<void()>) override {}
};

class SaveIntoFolder : public QtDialogs {
public:
    explicit SaveIntoFolder(QString folder) : m_folder(std::move(folder)) {}
    QString saveFileName(QWidget*, const QString&, const QString& path, const QString&, const QString&,
                         Replacing) override
    {
        return QDir(m_folder).filePath(QFileInfo(path).fileName());
    }

private:
    QString m_folder;
};

// Clicks the first row of a list every 100 ms, the press and release posted
// to the event queue as input arrives, and records how long the press waits
// until the list's handler has run. One click at a time.
class ClickProbe {
public:
    explicit ClickProbe(QTreeWidget& list)
        : m_list(list)
    {
        m_every.setInterval(100);
        QObject::connect(&m_every, &QTimer::timeout, &m_every, [this] { click(); });
        QObject::connect(&m_list, &QTreeWidget::itemPressed, &m_every, [this] { handled(); });
    }
    void start() { m_every.start(); }
    // A click still waiting counts with the time it has waited so far.
    void stop()
    {
        m_every.stop();
        if (m_pending)
            handled();
    }
    double worstMs() const { return m_worstMs; }

private:
    void click()
    {
        if (m_pending || m_list.topLevelItemCount() == 0)
            return;
        QWidget* viewport = m_list.viewport();
        const QPointF at = QRectF(m_list.visualItemRect(m_list.topLevelItem(0))).center();
        const QPointF global = viewport->mapToGlobal(at);
        m_pending = true;
        m_sincePress.start();
        QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                              Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                              Qt::NoButton, Qt::NoModifier));
    }
    void handled()
    {
        if (!m_pending)
            return;
        m_pending = false;
        m_worstMs = std::max(m_worstMs, double(m_sincePress.nsecsElapsed()) / 1e6);
    }

    QTreeWidget& m_list;
    QTimer m_every;
    QElapsedTimer m_sincePress;
    bool m_pending = false;
    double m_worstMs = -1;
};

Moniker monikerOf(const QString& url)
{
    Moniker moniker;
    moniker.address = QUrl(url);
    return moniker;
}

// The measured run through the manager window: `--child-manager FOLDER
// FINISHED URL...`. The first FINISHED addresses are downloaded one after
// another to leave finished rows; then the rest start at once, measured, with
// the 1 ms timer and the clicks beside them. The user answers every request
// dialog at once.
int childManager(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QStringList urls = argumentList(argc, argv, 4);
    const QStringList finished = urls.mid(0, std::clamp(std::atoi(argv[3]), 0, int(urls.size())));
    const QStringList running = urls.mid(finished.size());
    const QString state = folder + QStringLiteral("/.manager-state");
    QDir().mkpath(state);
    IniFileFactory inis;
    SodiumDataProtection protection(state);
    SaveIntoFolder dialogs(folder);
    SystemClock clock;
    SqliteKeyStore keys(state + QStringLiteral("/keys.db"));
    ZoneMap zones(keys);
    DesktopShell shell;
    SoundEffectPlayer wave;
    CurlUrlService network;
    PosixFileSystem files;
    HandOverUrlService handOver(network);
    SqliteUnfinishedDownloads unfinished(state + QStringLiteral("/downloads.db"));
    WebEngineViewFactory views(state + QStringLiteral("/data"), state + QStringLiteral("/cache"));
    NoNotifications notifications;
    Platform platform{
        .views = views,
        .inis = inis,
        .protection = protection,
        .dialogs = dialogs,
        .clock = clock,
        .keys = keys,
        .zones = zones,
        .shell = shell,
        .wave = wave,
        .urls = network,
        .files = files,
        .handOver = handOver,
        .notifications = notifications,
        .unfinished = unfinished,
    };
    ChildReport report;
    {
        TDownloadForm form(platform, state, [](const QString&) {});
        form.chkAutoClose->setChecked(false);
        TickDelays delays;
        RunClock run;
        ClickProbe clicks(*form.lvDownloads);
        Completions rows(finished.size());
        Completions completions(running.size());
        qsizetype nextRow = 1;
        const auto startRunning = [&] {
            run.start(report);
            delays.start();
            for (const QString& url : running)
                form.TakeOverDownload(monikerOf(url));
        };
        const auto onComplete = form.IEDownload->OnComplete;
        form.IEDownload->OnComplete = [&](TBSCB* sender, QIODevice* stream, HResult result) {
            onComplete(sender, stream, result);
            if (!rows.done()) {
                rows.add(result);
                // The next one from the loop, not from inside this binding's callback.
                QTimer::singleShot(0, &form, [&] {
                    if (rows.done())
                        startRunning();
                    else
                        form.TakeOverDownload(monikerOf(finished.at(nextRow++)));
                });
                return;
            }
            if (completions.add(result)) {
                run.stop(report);
                clicks.stop();
                app.quit();
            }
        };
        QTimer answer;
        qsizetype answered = 0;
        QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
            auto* request = qobject_cast<TDownloadRequest*>(QApplication::activeModalWidget());
            if (!request)
                return;
            request->btnSaveClick();
            if (++answered == urls.size()) {
                answer.stop();
                clicks.start();
            }
        });
        answer.start(1);
        if (finished.isEmpty())
            startRunning();
        else
            form.TakeOverDownload(monikerOf(finished.first()));
        if (!completions.done())
            app.exec();
        report.result = Failed(rows.result()) ? rows.result() : completions.result();
        report.p99 = delays.percentile99();
        report.clickMs = clicks.worstMs();
    }
    QDir(state).removeRecursively();
    report.print();
    return report.result == S_OK ? 0 : 1;
}

struct Sample {
    double seconds = 0;   // wall time of the process
    double cpu = 0;       // CPU seconds of the process
    long maxRssKb = 0;
    bool ok = false;
    ChildReport report;   // of a child of this program
};

// In a child that was forked: becomes the program `command` names; exit
// code 127 when it cannot be run.
[[noreturn]] void execute(const std::vector<std::string>& command)
{
    std::vector<char*> args;
    for (const std::string& part : command)
        args.push_back(const_cast<char*>(part.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Runs a program, measuring its wall time, CPU time and peak RSS, and reads
// its report when it is a child of this program.
Sample measure(const std::vector<std::string>& command, bool readReport)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    QElapsedTimer wall;
    wall.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        execute(command);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Sample sample;
    sample.seconds = double(wall.nsecsElapsed()) / 1e9;
    sample.cpu = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    sample.maxRssKb = usage.ru_maxrss;
    sample.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (readReport && !sample.report.parse(output))
        sample.ok = false;
    return sample;
}

// Runs the programs at once, each with a configuration folder of its own:
// the wall time from the first start to the last end, their CPU time
// together and the largest peak RSS; ok when every one succeeded.
Sample measureTogether(const std::vector<std::vector<std::string>>& commands, const std::vector<std::string>& configs)
{
    QElapsedTimer wall;
    wall.start();
    std::vector<pid_t> pids;
    for (size_t i = 0; i < commands.size(); ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::setenv("XDG_CONFIG_HOME", configs[i].c_str(), 1);
            execute(commands[i]);
        }
        pids.push_back(pid);
    }
    Sample sample;
    sample.ok = true;
    for (const pid_t pid : pids) {
        int status = 0;
        rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        sample.cpu += secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
        sample.maxRssKb = std::max(sample.maxRssKb, usage.ru_maxrss);
        sample.ok = sample.ok && pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    sample.seconds = double(wall.nsecsElapsed()) / 1e9;
    return sample;
}

bool makeFile(const std::string& path, long kib)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::vector<unsigned char> block(1024);
    unsigned state = 12345;
    for (long i = 0; i < kib; ++i) {
        for (unsigned char& byte : block) {
            state = state * 1664525u + 1013904223u;
            byte = (unsigned char)(state >> 24);
        }
        std::fwrite(block.data(), 1, block.size(), file);
    }
    // On disk before the runs, so that its writeback does not fall into one of them.
    const bool synced = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    return std::fclose(file) == 0 && synced;
}

// True when both files hold the same bytes.
bool sameBytes(const std::string& one, const std::string& other)
{
    const int a = ::open(one.c_str(), O_RDONLY | O_CLOEXEC);
    const int b = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = a >= 0 && b >= 0;
    std::vector<char> left(1 << 20);
    std::vector<char> right(1 << 20);
    while (same) {
        const ssize_t gotLeft = ::read(a, left.data(), left.size());
        ssize_t gotRight = 0;
        // The other file in as many bytes, however its reads come.
        while (gotLeft > 0 && gotRight < gotLeft) {
            const ssize_t got = ::read(b, right.data() + gotRight, size_t(gotLeft - gotRight));
            if (got <= 0)
                break;
            gotRight += got;
        }
        if (gotLeft <= 0) {
            same = gotLeft == 0 && ::read(b, right.data(), 1) == 0;
            break;
        }
        same = gotRight == gotLeft && std::memcmp(left.data(), right.data(), size_t(gotLeft)) == 0;
    }
    if (a >= 0)
        ::close(a);
    if (b >= 0)
        ::close(b);
    return same;
}

// Compares each downloaded file with its source and deletes it; false when
// any is missing or differs.
bool checkAndRemove(const std::vector<std::string>& downloaded, const std::vector<std::string>& sources)
{
    bool same = true;
    for (size_t i = 0; i < downloaded.size(); ++i) {
        if (!sameBytes(downloaded[i], sources[i])) {
            std::printf("           %s differs from its source\n", downloaded[i].c_str());
            same = false;
        }
        ::unlink(downloaded[i].c_str());
    }
    return same;
}

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Where a bench keeps its files and how it reaches its own children.
struct Folders {
    std::string self;     // this program
    std::string root;
    std::string served;
    std::string out;
};

std::string urlOf(const FileServer& server, const std::string& name)
{
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name;
}

// The name of the served file of `mib` MiB.
std::string servedName(long mib)
{
    return "file-" + std::to_string(mib) + ".bin";
}

// Makes the served file of `mib` MiB; its path, or empty (said on stderr)
// when it cannot be written.
std::string makeServedFile(const Folders& folders, long mib)
{
    const std::string source = folders.served + "/" + servedName(mib);
    if (!makeFile(source, mib * 1024)) {
        std::fprintf(stderr, "cannot write %s\n", source.c_str());
        return {};
    }
    return source;
}

// One download per size, the project against the curl tool.
bool runSingle(const Folders& folders, bool manager, const std::vector<long>& sizes)
{
    FileServer server(folders.served);
    bool allOk = true;
    for (long mib : sizes) {
        const std::string name = servedName(mib);
        const std::string source = makeServedFile(folders, mib);
        if (source.empty())
            return false;
        const std::string url = urlOf(server, name);
        const double gib = double(mib) / 1024.0;
        std::vector<double> ours, theirs, oursCpu, theirsCpu, p99s, dds;
        long peakRss = 0;
        long growth = 0;
        for (int run = 0; run < 3; ++run) {
            // Each side goes first in turn, so neither always meets what the other left behind.
            const auto measureProject = [&] {
                const Sample sample = manager
                    ? measure({folders.self, "--child-manager", folders.out, "0", url}, true)
                    : measure({folders.self, "--child", folders.out, url}, true);
                const bool same = checkAndRemove({folders.out + "/" + name}, {source});
                return std::pair(sample, same);
            };
            const auto measureTool = [&] {
                const Sample sample = measure({"curl", "-s", "-o", folders.out + "/curl.bin", url}, false);
                const bool same = checkAndRemove({folders.out + "/curl.bin"}, {source});
                return std::pair(sample, same);
            };
            std::pair<Sample, bool> project, tool;
            if (run % 2 == 0) {
                project = measureProject();
                tool = measureTool();
            } else {
                tool = measureTool();
                project = measureProject();
            }
            // dd writes the same size into the page cache of the same disk.
            const std::string ddOut = folders.out + "/dd.bin";
            const Sample dd = measure({"dd", "if=/dev/zero", "of=" + ddOut, "bs=1M", "count=" + std::to_string(mib),
                                       "status=none"},
                                      false);
            ::unlink(ddOut.c_str());
            dds.push_back(dd.seconds);
            allOk = allOk && project.first.ok && project.second && tool.first.ok && tool.second && dd.ok;
            ours.push_back(project.first.seconds);
            oursCpu.push_back(project.first.cpu);
            theirs.push_back(tool.first.seconds);
            theirsCpu.push_back(tool.first.cpu);
            p99s.push_back(project.first.report.p99);
            peakRss = std::max(peakRss, project.first.maxRssKb);
            growth = std::max(growth, project.first.maxRssKb - project.first.report.rssBeforeKb);
        }
        const double oursTime = medianOf(ours);
        const double theirTime = medianOf(theirs);
        std::printf("%5ld MiB  %s %.3f s (%.0f MiB/s)  curl %.3f s (%.0f MiB/s)  ratio %.2fx\n", mib,
                    manager ? "manager" : "project", oursTime, double(mib) / oursTime, theirTime,
                    double(mib) / theirTime, theirTime / oursTime);
        const double ddTime = medianOf(dds);
        std::printf("           dd %.3f s (%.0f MiB/s)  project/dd speed %.2fx\n", ddTime, double(mib) / ddTime,
                    ddTime / oursTime);
        std::printf("           CPU s/GiB: project %.3f  curl %.3f\n", medianOf(oursCpu) / gib, medianOf(theirsCpu) / gib);
        std::printf("           project peak RSS %ld MiB, growth during the download %ld MiB\n", peakRss / 1024,
                    growth / 1024);
        std::printf("           1 ms timer delay, 99th percentile: %.2f ms (median of runs)\n", medianOf(p99s));
        std::fflush(stdout);
        ::unlink(source.c_str());
    }
    return allOk;
}

// One file from a server that holds each connection to a fixed rate, on 1,
// 4 and 16 connections against curl and aria2c.
bool runSegmented(const Folders& folders, long mib)
{
    constexpr long PerConnection = 8L * 1024 * 1024;
    FileServer server(folders.served, PerConnection);
    const std::string name = servedName(mib);
    const std::string source = makeServedFile(folders, mib);
    if (source.empty())
        return false;
    const std::string url = urlOf(server, name);
    bool allOk = true;
    for (int connections : {1, 4, 16}) {
        std::vector<double> ours, theirs;
        const std::string peer = connections == 1 ? "curl" : "aria2c";
        for (int run = 0; run < 3; ++run) {
            const auto measureProject = [&] {
                ::setenv("VELTRANE_BENCH_CONNECTIONS", std::to_string(connections).c_str(), 1);
                const Sample sample = measure({folders.self, "--child", folders.out, url}, true);
                ::unsetenv("VELTRANE_BENCH_CONNECTIONS");
                return std::pair(sample, checkAndRemove({folders.out + "/" + name}, {source}));
            };
            const auto measurePeer = [&] {
                const std::string out = folders.out + "/peer.bin";
                const std::string n = std::to_string(connections);
                const Sample sample = connections == 1
                    ? measure({"curl", "-s", "-o", out, url}, false)
                    : measure({"aria2c", "-q", "-x", n, "-s", n, "-k", "1M", "--allow-overwrite=true",
                               "--auto-file-renaming=false", "-d", folders.out, "-o", "peer.bin", url},
                              false);
                return std::pair(sample, checkAndRemove({out}, {source}));
            };
            std::pair<Sample, bool> project, other;
            if (run % 2 == 0) {
                project = measureProject();
                other = measurePeer();
            } else {
                other = measurePeer();
                project = measureProject();
            }
            allOk = allOk && project.first.ok && project.second && other.first.ok && other.second;
            // Both as whole processes, start-up included.
            ours.push_back(project.first.seconds);
            theirs.push_back(other.first.seconds);
            std::printf("           run %d, %2d connections: project %.3f s  %s %.3f s\n", run + 1, connections,
                        project.first.seconds, peer.c_str(), other.first.seconds);
        }
        const double oursTime = medianOf(ours);
        const double theirTime = medianOf(theirs);
        std::printf("%5ld MiB, %2d connections of 8 MiB/s: project %.3f s  %s %.3f s  project/peer time %.2fx\n", mib,
                    connections, oursTime, peer.c_str(), theirTime, oursTime / theirTime);
        std::fflush(stdout);
    }
    ::unlink(source.c_str());
    return allOk;
}

enum class Side { Component, Manager, Curl, Aria2, Processes };

const char* sideName(Side side)
{
    switch (side) {
    case Side::Component:
        return "component";
    case Side::Manager:
        return "manager";
    case Side::Curl:
        return "curl";
    case Side::Aria2:
        return "aria2c";
    case Side::Processes:
        return "veltrane-get";
    }
    return "";
}

bool isProject(Side side)
{
    return side == Side::Component || side == Side::Manager;
}

// The figures of one side over the runs.
struct SideFigures {
    std::vector<double> mibPerSecond;
    std::vector<double> cpuPerGib;
    std::vector<double> p99;
    std::vector<double> clickMs;
    long peakRssKb = 0;
    long growthKb = 0;
};

// The configuration folder of the `i`-th veltrane-get process of a run.
std::string toolConfig(const Folders& folders, size_t i)
{
    return folders.root + "/config-" + std::to_string(i);
}

// One veltrane-get process for each address at once, on as many connections
// as the component's side, each with a configuration folder of its own.
Sample measureTools(const Folders& folders, const std::vector<std::string>& urls)
{
    // Built beside this program.
    const std::string tool = folders.self.substr(0, folders.self.rfind('/')) + "/veltrane-get";
    const std::string connections = std::to_string(benchConnections());
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> configs;
    for (size_t i = 0; i < urls.size(); ++i) {
        commands.push_back({tool, "-x", connections, "--retries", "0", urls[i], folders.out});
        configs.push_back(toolConfig(folders, i));
        ::mkdir(configs.back().c_str(), 0755);
    }
    return measureTogether(commands, configs);
}

// N files of one size at once, each side in one process (veltrane-get: one
// process for each file).
bool runParallel(const Folders& folders, bool managerOnly, int count, long mib)
{
    FileServer server(folders.served);
    const std::string source = makeServedFile(folders, mib);
    if (source.empty())
        return false;
    // Every download has a name of its own (the manager keeps one row per
    // name); all of them are links to the one source.
    std::vector<std::string> names, urls, sources;
    for (int i = 0; i < count; ++i) {
        names.push_back("file-" + std::to_string(mib) + "-" + std::to_string(i) + ".bin");
        const std::string link = folders.served + "/" + names.back();
        ::unlink(link.c_str());
        if (::link(source.c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "cannot link %s\n", link.c_str());
            return false;
        }
        urls.push_back(urlOf(server, names.back()));
        sources.push_back(link);
    }
    const std::string aria2Input = folders.root + "/aria2-input.txt";
    if (FILE* input = std::fopen(aria2Input.c_str(), "w")) {
        for (const std::string& url : urls)
            std::fprintf(input, "%s\n", url.c_str());
        std::fclose(input);
    }
    std::vector<Side> sides = {Side::Component, Side::Manager, Side::Curl, Side::Aria2, Side::Processes};
    if (managerOnly)
        sides.erase(sides.begin());
    const double gib = double(mib) * count / 1024.0;
    std::vector<SideFigures> figures(sides.size());
    bool allOk = true;
    for (int run = 0; run < 3; ++run) {
        for (size_t turn = 0; turn < sides.size(); ++turn) {
            // Each side goes first in turn, so none always meets what another left behind.
            const size_t index = (turn + size_t(run)) % sides.size();
            const Side side = sides[index];
            std::vector<std::string> command;
            switch (side) {
            case Side::Component:
                command = {folders.self, "--child", folders.out};
                break;
            case Side::Manager:
                command = {folders.self, "--child-manager", folders.out, "0"};
                break;
            case Side::Curl:
                command = {"curl", "-s", "--no-progress-meter", "--parallel", "--parallel-max", std::to_string(count)};
                for (int i = 0; i < count; ++i) {
                    command.push_back("-o");
                    command.push_back(folders.out + "/" + names[size_t(i)]);
                    command.push_back(urls[size_t(i)]);
                }
                break;
            case Side::Aria2:
                command = {"aria2c", "-q", "-j", std::to_string(count), "-x", "1", "-d", folders.out, "-i", aria2Input};
                break;
            case Side::Processes:
                break;
            }
            if (isProject(side))
                command.insert(command.end(), urls.begin(), urls.end());
            const Sample sample = side == Side::Processes ? measureTools(folders, urls)
                                                          : measure(command, isProject(side));
            std::vector<std::string> downloaded;
            for (const std::string& name : names)
                downloaded.push_back(folders.out + "/" + name);
            const bool same = checkAndRemove(downloaded, sources);
            if (!sample.ok || !same) {
                std::printf("           run %d: %s failed\n", run + 1, sideName(side));
                allOk = false;
            }
            SideFigures& figure = figures[index];
            const double seconds = isProject(side) ? sample.report.seconds : sample.seconds;
            const double cpu = sample.cpu - (isProject(side) ? sample.report.cpuBefore : 0);
            figure.mibPerSecond.push_back(seconds > 0 ? double(mib) * count / seconds : 0);
            figure.cpuPerGib.push_back(cpu / gib);
            figure.p99.push_back(sample.report.p99);
            figure.clickMs.push_back(sample.report.clickMs);
            figure.peakRssKb = std::max(figure.peakRssKb, sample.maxRssKb);
            figure.growthKb = std::max(figure.growthKb, sample.maxRssKb - sample.report.rssBeforeKb);
        }
    }
    const auto curl = std::find(sides.begin(), sides.end(), Side::Curl) - sides.begin();
    const double curlRate = medianOf(figures[size_t(curl)].mibPerSecond);
    const double curlCpu = medianOf(figures[size_t(curl)].cpuPerGib);
    std::printf("%d downloads of %ld MiB at once (%ld MiB per side), medians of 3 runs;\n"
                "the project's time runs from the first start to the last completion\n",
                count, mib, mib * count);
    std::printf("  %-10s %7s %8s %10s %8s %9s %13s %10s %10s\n", "side", "MiB/s", "vs curl", "CPU s/GiB", "vs curl",
                "peak RSS", "RSS/download", "timer p99", "click");
    for (size_t i = 0; i < sides.size(); ++i) {
        const SideFigures& figure = figures[i];
        const double rate = medianOf(figure.mibPerSecond);
        const double cpu = medianOf(figure.cpuPerGib);
        char growth[32] = "-";
        char p99[32] = "-";
        char click[32] = "-";
        if (isProject(sides[i])) {
            std::snprintf(growth, sizeof growth, "%.2f MiB", double(figure.growthKb) / 1024.0 / count);
            std::snprintf(p99, sizeof p99, "%.2f ms", medianOf(figure.p99));
        }
        if (sides[i] == Side::Manager)
            std::snprintf(click, sizeof click, "%.2f ms", medianOf(figure.clickMs));
        std::printf("  %-10s %7.0f %7.2fx %10.3f %7.2fx %5ld MiB %13s %10s %10s\n", sideName(sides[i]), rate,
                    rate / curlRate, cpu, cpu / curlCpu, figure.peakRssKb / 1024, growth, p99, click);
    }
    const auto tools = std::find(sides.begin(), sides.end(), Side::Processes) - sides.begin();
    const double toolsRate = medianOf(figures[size_t(tools)].mibPerSecond);
    for (size_t i = 0; i < sides.size(); ++i) {
        if (isProject(sides[i]))
            std::printf("  %s over %d separate veltrane-get processes: %.2fx\n", sideName(sides[i]), count,
                        medianOf(figures[i].mibPerSecond) / toolsRate);
    }
    std::fflush(stdout);
    for (int i = 0; i < count; ++i)
        QDir(QString::fromStdString(toolConfig(folders, size_t(i)))).removeRecursively();
    for (const std::string& link : sources)
        ::unlink(link.c_str());
    ::unlink(source.c_str());
    ::unlink(aria2Input.c_str());
    return allOk;
}

// The manager's UI thread with 10 and with 1,000 finished rows while 8
// paced downloads run.
bool runRows(const Folders& folders)
{
    FileServer server(folders.served, RowsPace);
    const std::string small = folders.served + "/row.bin";
    const std::string big = folders.served + "/paced.bin";
    if (!makeFile(small, 4) || !makeFile(big, RowsFileMib * 1024)) {
        std::fprintf(stderr, "cannot write the files\n");
        return false;
    }
    std::vector<std::string> names, sources;
    const auto addLink = [&](const std::string& name, const std::string& source) {
        const std::string link = folders.served + "/" + name;
        ::unlink(link.c_str());
        names.push_back(name);
        sources.push_back(link);
        return ::link(source.c_str(), link.c_str()) == 0;
    };
    bool linked = true;
    for (int i = 0; i < 1000; ++i)
        linked = addLink("row-" + std::to_string(i) + ".bin", small) && linked;
    for (int i = 0; i < RowsRunning; ++i)
        linked = addLink("paced-" + std::to_string(i) + ".bin", big) && linked;
    if (!linked) {
        std::fprintf(stderr, "cannot link the files\n");
        return false;
    }
    const int counts[2] = {10, 1000};
    std::vector<double> uiPerSecond[2], rates[2];
    bool allOk = true;
    for (int run = 0; run < 3; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn + run) % 2;
            const int finished = counts[which];
            std::vector<std::string> command = {folders.self, "--child-manager", folders.out, std::to_string(finished)};
            std::vector<std::string> downloaded, expected;
            for (size_t i = 0; i < names.size(); ++i) {
                if (int(i) < finished || i >= 1000) {
                    command.push_back(urlOf(server, names[i]));
                    downloaded.push_back(folders.out + "/" + names[i]);
                    expected.push_back(sources[i]);
                }
            }
            const Sample sample = measure(command, true);
            const bool same = checkAndRemove(downloaded, expected);
            if (!sample.ok || !same) {
                std::printf("           run %d with %d rows failed\n", run + 1, finished);
                allOk = false;
            }
            const double seconds = sample.report.seconds;
            uiPerSecond[which].push_back(seconds > 0 ? sample.report.uiSeconds / seconds : 0);
            rates[which].push_back(seconds > 0 ? double(RowsFileMib) * RowsRunning / seconds : 0);
        }
    }
    std::printf("manager, %d downloads of %ld MiB paced to %ld MiB/s each, medians of 3 runs\n", RowsRunning,
                RowsFileMib, RowsPace >> 20);
    for (int which = 0; which < 2; ++which) {
        std::printf("  %4d finished rows: UI thread %.1f ms per second of download (%.0f MiB/s)\n", counts[which],
                    medianOf(uiPerSecond[which]) * 1000, medianOf(rates[which]));
    }
    std::printf("  ratio 1000 rows / 10 rows: %.2fx\n", medianOf(uiPerSecond[1]) / medianOf(uiPerSecond[0]));
    std::fflush(stdout);
    for (const std::string& link : sources)
        ::unlink(link.c_str());
    ::unlink(small.c_str());
    ::unlink(big.c_str());
    return allOk;
}

struct Options {
    bool manager = false;
    bool rows = false;
    bool segmented = false;
    int parallel = 0;
    std::string folder;
    std::vector<long> sizes;
};

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--manager") == 0)
            options.manager = true;
        else if (std::strcmp(argv[i], "--rows") == 0)
            options.rows = true;
        else if (std::strcmp(argv[i], "--segmented") == 0)
            options.segmented = true;
        else if (std::strcmp(argv[i], "--parallel") == 0 && i + 1 < argc)
            options.parallel = std::atoi(argv[++i]);
        else if (options.folder.empty())
            options.folder = argv[i];
        else
            options.sizes.push_back(std::atol(argv[i]));
    }
    const bool sized = std::all_of(options.sizes.begin(), options.sizes.end(), [](long mib) { return mib > 0; });
    return !options.folder.empty() && sized && options.parallel >= 0 && (options.parallel == 0 || options.sizes.size() <= 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return childComponent(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--child-manager") == 0)
        return childManager(argc, argv);
    // A client that drops a connection (the manager asks again with its own
    // header lines) must not end the server with SIGPIPE from sendfile.
    ::signal(SIGPIPE, SIG_IGN);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--manager] FOLDER [SIZE_MIB...]\n"
                     "       %s [--manager] --parallel N FOLDER [SIZE_MIB]\n"
                     "       %s --rows FOLDER\n"
                     "       %s --segmented FOLDER [SIZE_MIB]\n",
                     argv[0], argv[0], argv[0], argv[0]);
        return 2;
    }
    Folders folders;
    char selfPath[4096] = {};
    if (::readlink("/proc/self/exe", selfPath, sizeof selfPath - 1) <= 0)
        return 1;
    folders.self = selfPath;
    // A folder of this run's own: two benches in one FOLDER do not meet.
    ::mkdir(options.folder.c_str(), 0755);
    std::string root = options.folder + "/run-XXXXXX";
    if (!::mkdtemp(root.data())) {
        std::fprintf(stderr, "cannot make a folder in %s\n", options.folder.c_str());
        return 1;
    }
    folders.root = root;
    folders.served = folders.root + "/served";
    folders.out = folders.root + "/out";
    ::mkdir(folders.served.c_str(), 0755);
    ::mkdir(folders.out.c_str(), 0755);
    bool allOk = false;
    if (options.rows)
        allOk = runRows(folders);
    else if (options.segmented)
        allOk = runSegmented(folders, options.sizes.empty() ? 64 : options.sizes[0]);
    else if (options.parallel > 0)
        allOk = runParallel(folders, options.manager, options.parallel, options.sizes.empty() ? 256 : options.sizes[0]);
    else
        allOk = runSingle(folders, options.manager, options.sizes.empty() ? std::vector<long>{256, 1024} : options.sizes);
    ::rmdir(folders.served.c_str());
    ::rmdir(folders.out.c_str());
    ::rmdir(folders.root.c_str());
    ::rmdir(options.folder.c_str());
    if (!allOk)
        std::printf("some download failed\n");
    return allOk ? 0 : 1;
}
