// 200 tab pages opened and closed on the real engine: the memory of the
// browser process and its engine processes (PSS from /proc/*/smaps_rollup)
// comes back near where it started.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <unistd.h>

#include "app/app.h"
#include "app/main_window.h"
#include "app/tab_page.h"
#include "platform/engine/web_engine_view_factory.h"
#include "platform/platform.h"
#include "support/engine_test.h"
#include "support/fake_platform.h"
#include "support/local_http_server.h"
#include "support/wait_until.h"

namespace {

constexpr int Tabs = 200;
constexpr int WarmUpTabs = 10;
constexpr double MiB = 1024.0;  // smaps figures are in kB

// PSS in kB of one process; 0 when it is gone.
qint64 ProcessPss(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

qint64 ParentOf(const QString& pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

struct Memory {
    qint64 own = 0;      // kB, this process
    qint64 engine = 0;   // kB, every process below it (the engine's)
    int processes = 0;   // of the engine
    qint64 total() const { return own + engine; }
};

Memory MeasureTree()
{
    std::map<qint64, qint64> parents;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number)
            parents[pid] = ParentOf(entry);
    }
    const qint64 self = ::getpid();
    Memory memory;
    memory.own = ProcessPss(self);
    for (const auto& [pid, parent] : parents) {
        for (qint64 up = parent; up > 1; up = parents.count(up) ? parents[up] : -1) {
            if (up == self) {
                memory.engine += ProcessPss(pid);
                ++memory.processes;
                break;
            }
        }
    }
    return memory;
}

void Print(const char* when, const Memory& memory)
{
    std::printf("[ SOAK     ] memory %-22s %7.1f MiB (browser %6.1f MiB, %d engine processes %7.1f MiB)\n", when,
                double(memory.total()) / MiB, double(memory.own) / MiB, memory.processes,
                double(memory.engine) / MiB);
}

std::string Page(int number)
{
    // Some text and a script, so that each page costs what a plain page costs.
    std::string body;
    for (int line = 0; line < 200; ++line)
        body += "<p>Строка " + std::to_string(line) + " страницы " + std::to_string(number) + "</p>";
    return "<html><head><meta charset=\"utf-8\"><title>Страница " + std::to_string(number)
        + "</title></head><body>" + body + "<script>document.body.dataset.n = " + std::to_string(number)
        + ";</script></body></html>";
}

class TabMemory : public EngineTest<> {
protected:
    TForm1& form() { return app->mainWindow(); }
    bool lastCaptionIs(const QString& caption)
    {
        return form().pageCount() > 0 && form().page(form().pageCount() - 1)->caption() == caption;
    }
    // Opens pages first..last, each once the one before has its title.
    void OpenPages(int first, int last)
    {
        for (int number = first; number <= last; ++number) {
            form().CreateNewTabBrowser(server.url(QStringLiteral("/page/%1").arg(number)));
            ASSERT_TRUE(waitUntil([&] { return lastCaptionIs(QStringLiteral("Страница %1").arg(number)); }, 30000))
                << "page " << number;
        }
    }
    void CloseAllButTheFirst()
    {
        while (form().pageCount() > 1) {
            form().PageControl1->setCurrentIndex(form().pageCount() - 1);
            form().Close1Click();
        }
    }

    LocalHttpServer server;
    AppPaths paths;
    std::unique_ptr<App> app;
};

} // namespace

TEST_F(TabMemory, ClosingTwoHundredPagesGivesTheMemoryBack)
{
    for (int number = 0; number <= Tabs + WarmUpTabs; ++number)
        server.serve("/page/" + std::to_string(number), Page(number));
    paths.home = folder->path();
    fake.inis.seed(paths.settingsIni(), {{"Settings", "HomePage", server.url(QStringLiteral("/page/0"))},
                                         {"Settings", "ActionOnStart", "Запуск с домашней страницы"}});
    app = std::make_unique<App>(platform, paths, QStringList{QStringLiteral("veltrane")});
    app->show();
    ASSERT_TRUE(waitUntil([&] { return lastCaptionIs(QStringLiteral("Страница 0")); }, 30000));
    QTest::qWait(2000);
    const Memory first = MeasureTree();
    Print("at the first page", first);

    // One-time costs (the renderer's code, caches, pools) before the start figure.
    OpenPages(Tabs + 1, Tabs + WarmUpTabs);
    CloseAllButTheFirst();
    QTest::qWait(3000);
    const Memory start = MeasureTree();
    Print("at start", start);

    OpenPages(1, Tabs);
    ASSERT_EQ(form().pageCount(), Tabs + 1);
    const Memory open = MeasureTree();
    Print("after 200 tabs", open);

    CloseAllButTheFirst();
    // The engine ends its processes and frees its pages from its own loop,
    // and the factory hands the freed heap back a second after the last.
    // Near the start: within a tenth of what the pages cost. What the engine
    // keeps (caches, a spare renderer, heap it cannot hand back) stays far
    // below that; a page that is never freed (some 15 MB) or a leak of a
    // tenth of every page does not.
    Memory closed;
    const qint64 allowed = start.total() + (open.total() - start.total()) / 10;
    waitUntil([&] {
        closed = MeasureTree();
        return closed.total() <= allowed;
    }, 30000);
    Print("after closing them", closed);
    std::printf("[ SOAK     ] allowed after closing: %.1f MiB (start + 10%% of the growth)\n", double(allowed) / MiB);
    EXPECT_GT(open.total() - start.total(), 100 * 1024) << "200 pages should cost more than 100 MiB";
    EXPECT_LE(closed.total(), allowed);
    app.reset();
}
