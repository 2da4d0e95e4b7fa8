// Download throughput of the project's URL service against the curl tool.
//
//   download_throughput FOLDER [SIZE_MIB...]     (default sizes: 256 1024)
//   download_throughput --manager FOLDER [SIZE_MIB...]
//
// Creates one file per size in FOLDER (a folder on the real disk), serves it
// from 127.0.0.1 with sendfile, and downloads each three times with the
// download component (a child process running this program with --child) and
// three times with the curl tool; prints the median times, their ratio, CPU
// seconds per GiB, the project's peak RSS and its growth during the
// download, and the 99th percentile of the delay of a 1 ms timer on the same
// event loop. Every file is deleted at the end.
//
// With --manager the project's side is the download manager window instead
// of the bare component: the download is handed over as a page hands it, the
// request dialog is answered with "Сохранить" and the window's rows and bar
// follow it (offscreen when there is no display).
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_form.h"
#include "downloads/download_request.h"
#include "platform/net/curl_url_service.h"
#include "platform/net/hand_over_url_service.h"
#include "platform/desktop/desktop_shell.h"
#include "platform/desktop/posix_file_system.h"
#include "platform/storage/ini_file_factory.h"
#include "platform/platform.h"
#include "platform/desktop/qt_dialogs.h"
#include "platform/storage/sodium_data_protection.h"
#include "platform/desktop/sound_effect_player.h"
#include "platform/storage/sqlite_key_store.h"
#include "platform/desktop/system_clock.h"
#include "platform/engine/web_engine_view_factory.h"
#include "platform/storage/zone_map.h"

namespace {

long RssKb()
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

// What a measured run reports to the parent on its standard output.
void Report(HResult result, TickDelays& delays, long rssBeforeKb)
{
    std::printf("%d %.3f %ld\n", result, delays.percentile99(), rssBeforeKb);
}

// The measured run: one download on the Qt loop with a 1 ms timer beside it.
int Child(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString url = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
    CurlUrlService service;
    PosixFileSystem files;
    SystemClock clock;
    TIEDownload component(service, files, clock, folder);
    component.DownloadMethod = TDownloadMethod::dlFile;
    component.DownloadDir = folder + QLatin1Char('/');
    component.setAdditionalHeader({});
    HResult result = E_FAIL;
    component.OnComplete = [&](TBSCB*, QIODevice*, HResult r) {
        result = r;
        app.quit();
    };
    TickDelays delays;
    const long rssBefore = RssKb();
    delays.start();
    component.StartDownload(url);
    if (!component.RunningBindings().isEmpty())
        app.exec();
    Report(result, delays, rssBefore);
    return result == S_OK ? 0 : 1;
}

// The save dialog of a user who keeps the suggested name in the bench's folder.
class SaveIntoFolder : public QtDialogs {
public:
    explicit SaveIntoFolder(QString folder) : m_folder(std::move(folder)) {}
    QString saveFileName(QWidget*, const QString&, const QString& path, const QString&, const QString&) override
    {
        return QDir(m_folder).filePath(QFileInfo(path).fileName());
    }

private:
    QString m_folder;
};

// The measured run through the manager window, with the 1 ms timer beside it.
int ChildManager(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QString url = QString::fromLocal8Bit(argv[2]);
    const QString folder = QString::fromLocal8Bit(argv[3]);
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
    CurlUrlService urls;
    PosixFileSystem files;
    HandOverUrlService handOver(urls);
    WebEngineViewFactory views(state + QStringLiteral("/data"), state + QStringLiteral("/cache"));
    Platform platform{views, inis, protection, dialogs, clock, keys, zones, shell, wave, urls, files, handOver};
    HResult result = E_FAIL;
    int status = 1;
    TickDelays delays;
    long rssBefore = 0;
    {
        TDownloadForm form(platform, state, [](const QString&) {});
        form.chkAutoClose->setChecked(false);
        const auto onComplete = form.IEDownload->OnComplete;
        form.IEDownload->OnComplete = [&](TBSCB* sender, QIODevice* stream, HResult r) {
            onComplete(sender, stream, r);
            result = r;
            app.quit();
        };
        // The user answers the request dialog at once.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
            if (auto* request = qobject_cast<TDownloadRequest*>(QApplication::activeModalWidget())) {
                answer.stop();
                request->btnSaveClick();
            }
        });
        answer.start(1);
        rssBefore = RssKb();
        delays.start();
        Moniker moniker;
        moniker.address = QUrl(url);
        form.TakeOverDownload(moniker);
        if (!form.IEDownload->RunningBindings().isEmpty())
            app.exec();
        status = result == S_OK ? 0 : 1;
    }
    QDir(state).removeRecursively();
    Report(result, delays, rssBefore);
    return status;
}

struct Sample {
    double seconds = 0;
    double cpu = 0;
    long maxRssKb = 0;
    double p99 = 0;
    long rssBeforeKb = 0;
    bool ok = false;
};

// Runs a program, measuring its wall time, CPU time and peak RSS.
Sample Measure(const std::vector<std::string>& command, bool readReport)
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
        std::vector<char*> args;
        for (const std::string& part : command)
            args.push_back(const_cast<char*>(part.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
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
    sample.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    sample.maxRssKb = usage.ru_maxrss;
    sample.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (readReport) {
        int result = 0;
        if (std::sscanf(output.c_str(), "%d %lf %ld", &result, &sample.p99, &sample.rssBeforeKb) != 3)
            sample.ok = false;
    }
    return sample;
}

// Serves the files of one folder with sendfile, one thread per connection.
class FileServer {
public:
    explicit FileServer(std::string folder)
        : m_folder(std::move(folder))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { accept(); });
    }
    ~FileServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    void accept()
    {
        while (!m_stop) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::thread([this, fd] { serve(fd); }).detach();
        }
    }
    void serve(int fd)
    {
        std::string request;
        char buffer[4096];
        ssize_t got;
        while (request.find("\r\n\r\n") == std::string::npos && (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            request.append(buffer, size_t(got));
        const size_t start = request.find(' ') + 1;
        const std::string path = m_folder + request.substr(start, request.find(' ', start) - start);
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (file < 0 || ::fstat(file, &info) != 0) {
            const char* missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::send(fd, missing, std::strlen(missing), MSG_NOSIGNAL);
        } else {
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(info.st_size)
                + "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n";
            (void)!::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            off_t offset = 0;
            while (offset < info.st_size && ::sendfile(fd, file, &offset, size_t(info.st_size - offset)) > 0) {
            }
        }
        if (file >= 0)
            ::close(file);
        ::shutdown(fd, SHUT_WR);
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }

    std::string m_folder;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

bool MakeFile(const std::string& path, long mib)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::vector<unsigned char> block(1 << 20);
    unsigned state = 12345;
    for (long i = 0; i < mib; ++i) {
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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--child-manager") == 0)
        return ChildManager(argc, argv);
    // A client that drops a connection (the manager asks again with its own
    // header lines) must not end the server with SIGPIPE from sendfile.
    ::signal(SIGPIPE, SIG_IGN);
    const bool manager = argc >= 2 && std::strcmp(argv[1], "--manager") == 0;
    if (manager) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--manager] FOLDER [SIZE_MIB...]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string served = folder + "/served";
    const std::string out = folder + "/out";
    ::mkdir(folder.c_str(), 0755);
    ::mkdir(served.c_str(), 0755);
    ::mkdir(out.c_str(), 0755);
    std::vector<long> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {256, 1024};
    FileServer server(served);
    const std::string self = "/proc/self/exe";
    char selfPath[4096] = {};
    if (::readlink(self.c_str(), selfPath, sizeof selfPath - 1) <= 0)
        return 1;
    bool allOk = true;
    for (long mib : sizes) {
        const std::string name = "file-" + std::to_string(mib) + ".bin";
        if (!MakeFile(served + "/" + name, mib)) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name;
        const double gib = double(mib) / 1024.0;
        std::vector<double> ours, theirs, oursCpu, theirsCpu, p99s;
        long peakRss = 0;
        long growth = 0;
        for (int run = 0; run < 3; ++run) {
            // Each side goes first in turn, so neither always meets what the other left behind.
            const auto measureProject = [&] {
                const Sample sample = Measure({selfPath, manager ? "--child-manager" : "--child", url, out}, true);
                ::unlink((out + "/" + name).c_str());
                return sample;
            };
            const auto measureTool = [&] {
                const Sample sample = Measure({"curl", "-s", "-o", out + "/curl.bin", url}, false);
                ::unlink((out + "/curl.bin").c_str());
                return sample;
            };
            Sample project, tool;
            if (run % 2 == 0) {
                project = measureProject();
                tool = measureTool();
            } else {
                tool = measureTool();
                project = measureProject();
            }
            allOk = allOk && project.ok && tool.ok;
            ours.push_back(project.seconds);
            oursCpu.push_back(project.cpu);
            theirs.push_back(tool.seconds);
            theirsCpu.push_back(tool.cpu);
            p99s.push_back(project.p99);
            peakRss = std::max(peakRss, project.maxRssKb);
            growth = std::max(growth, project.maxRssKb - project.rssBeforeKb);
        }
        const double oursTime = Median(ours);
        const double theirTime = Median(theirs);
        std::printf("%5ld MiB  %s %.3f s (%.0f MiB/s)  curl %.3f s (%.0f MiB/s)  ratio %.2fx\n", mib, manager ? "manager" : "project", oursTime,
                    double(mib) / oursTime, theirTime, double(mib) / theirTime, theirTime / oursTime);
        std::printf("           CPU s/GiB: project %.3f  curl %.3f\n", Median(oursCpu) / gib, Median(theirsCpu) / gib);
        std::printf("           project peak RSS %ld MiB, growth during the download %ld MiB\n", peakRss / 1024,
                    growth / 1024);
        std::printf("           1 ms timer delay, 99th percentile: %.2f ms (median of runs)\n", Median(p99s));
        std::fflush(stdout);
        ::unlink((served + "/" + name).c_str());
    }
    ::rmdir(served.c_str());
    ::rmdir(out.c_str());
    ::rmdir(folder.c_str());
    if (!allOk)
        std::printf("some download failed\n");
    return allOk ? 0 : 1;
}
