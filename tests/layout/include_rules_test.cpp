// The include rules of include_rules.txt on every #include of src/, tools/
// and bench/, and on probes that break each kind of rule: the build lets
// all of them through, so only this test keeps the rooms apart.
#include <algorithm>
#include <optional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The build has to define VELTRANE_SOURCE_DIR as a string literal; QStringLiteral takes nothing
// else.
const QString SourceRoot = QStringLiteral(VELTRANE_SOURCE_DIR);
// The set of known project files comes from these folders alone, so a path that the table allows
// elsewhere is reported by errors() as not existing.
const QStringList ScannedFolders = {QStringLiteral("src"), QStringLiteral("tools"), QStringLiteral("bench")};

// A part of src/platform that keeps third-party headers, its stack, to itself and shows its
// interfaces to others. Interfaces are held as paths from the root, such as
// src/platform/net/url_service.h, and stack entries as they are written in the table.
struct Room {
    QString name;
    QString folder;
    QStringList stack;
    QSet<QString> interfaces;
};

// What the files at or under `path` may include beyond that path itself. An entry of `may` is a
// path or one of the words isKeyword knows; an empty list allows nothing more.
struct FolderRule {
    QString path;
    QStringList may;
};

// Whether `file` is `path` itself or lies under it.
bool IsUnder(const QString& file, const QString& path)
{
    // The added slash keeps src/app from covering a neighbour such as src/apple.
    return file == path || file.startsWith(path + u'/');
}

// Every header of the Qt modules that `modules` names, by file name, so that
// <QWebEngineView> and <qwebengineview.h> are known as QtWebEngineWidgets'.
QHash<QString, QString> QtModulesOfHeaders(const QStringList& modules)
{
    QHash<QString, QString> moduleOf;
    const QDir headers(QLibraryInfo::path(QLibraryInfo::HeadersPath));
    for (const QString& module : modules) {
        // A module folder that does not exist gives an empty list and no error here;
        // knowsQtHeaders() is what notices. A file name found in two modules goes to the later
        // one, as insert replaces.
        const QDir folder(headers.filePath(module));
        for (const QString& name : folder.entryList(QDir::Files))
            moduleOf.insert(name, module);
    }
    return moduleOf;
}

// The table of include_rules.txt and the check of one file against it.
class IncludeRules {
public:
    // `projectFiles` are the paths of the tree from its root ("src/app/app.h").
    IncludeRules(const QByteArray& table, QSet<QString> projectFiles) : m_projectFiles(std::move(projectFiles))
    {
        int number = 0;
        for (const QByteArray& raw : table.split('\n')) {
            ++number;
            // Cuts the line at the first # and folds runs of spaces, so the split on one space
            // yields no empty words: "src/a   may  interfaces # why" becomes three words. Blank
            // and comment lines are passed over but still counted, so that reported numbers fit
            // the file.
            const QString line = QString::fromUtf8(raw).section(u'#', 0, 0).simplified();
            if (!line.isEmpty() && !read(line.split(u' ')))
                m_errors.append(QStringLiteral("include_rules.txt:%1: %2").arg(number).arg(line));
        }
        // Only after the whole table is read, because a stack may be named on any of its lines.
        // Entries that are not Qt modules are matched by their names later and need no lookup.
        QStringList modules;
        for (const Room& room : std::as_const(m_rooms))
            for (const QString& name : room.stack)
                if (IsQtModule(name))
                    modules.append(name);
        m_qtModuleOf = QtModulesOfHeaders(modules);
    }

    // Lines of the table it could not read, and names in it that are not in the tree.
    QStringList errors() const
    {
        // Starts from the lines the constructor could not read and adds the names that lead
        // nowhere. A misspelt interface or path would otherwise match no file and leave its rule
        // without effect.
        QStringList errors = m_errors;
        for (const Room& room : m_rooms)
            for (const QString& header : room.interfaces)
                if (!m_projectFiles.contains(header))
                    errors.append(QStringLiteral("interface %1 is not in the tree").arg(header));
        for (const FolderRule& rule : m_folderRules)
            for (const QString& what : rule.may)
                if (!isKeyword(what) && !hasFilesUnder(what))
                    errors.append(QStringLiteral("%1 may %2: no such path").arg(rule.path, what));
        return errors;
    }

    // Whether the Qt headers of the stacks were found (the test cannot see
    // <QWebEngineView> as the engine's without them).
    bool knowsQtHeaders() const { return m_qtModuleOf.contains(QStringLiteral("QWebEngineView")); }

    // Each rule that `file` (a path from the root) breaks with `source`, as
    // "file:line: ...".
    QStringList breaks(const QString& file, const QByteArray& source) const
    {
        // Anchored at the start of the line, so an include behind // does not count. The text is
        // not preprocessed: an include inside an #if counts whether or not the build takes that
        // branch.
        static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
        QStringList found;
        int number = 0;
        for (const QByteArray& raw : source.split('\n')) {
            ++number;
            const QRegularExpressionMatch match = include.match(QString::fromUtf8(raw));
            if (!match.hasMatch())
                continue;
            const bool angled = match.captured(1) == u'<';
            const QString name = match.captured(2).trimmed();
            // Keeps the brackets or quotes of the source in the message, since they decide how the
            // name was looked up.
            const QString written = angled ? u'<' + name + u'>' : u'"' + name + u'"';
            if (const std::optional<QString> broken = check(file, name, angled))
                found.append(QStringLiteral("%1:%2: %3 %4").arg(file).arg(number).arg(written, *broken));
        }
        return found;
    }

private:
    // The slash tells a module such as QtWebEngineWidgets from a header path such as
    // QtWebEngineWidgets/QWebEngineView.
    static bool IsQtModule(const QString& name) { return name.startsWith(u"Qt") && !name.contains(u'/'); }

    static bool isKeyword(const QString& what)
    {
        // Words that stand for a set of headers and not for a path: "interfaces" for those of
        // every room, "net.interfaces" for one room's, "net.stack" for its third-party headers.
        return what == u"interfaces" || what.endsWith(u".interfaces") || what.endsWith(u".stack");
    }

    // Also true when `path` is a single file of the tree, such as src/platform/platform.h.
    bool hasFilesUnder(const QString& path) const
    {
        return std::any_of(m_projectFiles.cbegin(), m_projectFiles.cend(),
                           [&](const QString& file) { return IsUnder(file, path); });
    }

    // Takes one line in one of three forms: "stack ROOM HEADER...", "interfaces ROOM HEADER..." or
    // "PATH may WHAT...". False means none of them fits, and the constructor records the line as
    // an error.
    bool read(const QStringList& words)
    {
        if (words.size() >= 3 && words[0] == u"stack") {
            // Adds to the room, so a stack may be spread over several lines.
            room(words[1]).stack += words.mid(2);
            return true;
        }
        if (words.size() >= 3 && words[0] == u"interfaces") {
            // The reference holds only until room() next adds a room, as the list may then move
            // its elements; nothing in this block calls it again.
            Room& named = room(words[1]);
            for (const QString& header : words.mid(2))
                named.interfaces.insert(named.folder + u'/' + header);
            return true;
        }
        // Two words are enough here: a path followed by a bare "may" is a rule that allows nothing
        // beyond its own path.
        if (words.size() >= 2 && words[1] == u"may") {
            m_folderRules.append({words[0], words.mid(2)});
            return true;
        }
        return false;
    }

    // Finds the room or makes it with the folder src/platform/NAME, so stack and interfaces lines
    // may come in either order. The returned reference must not be kept across another call, which
    // may move the list.
    Room& room(const QString& name)
    {
        for (Room& room : m_rooms)
            if (room.name == name)
                return room;
        m_rooms.append({name, QStringLiteral("src/platform/") + name, {}, {}});
        return m_rooms.last();
    }

    const Room* roomNamed(const QString& name) const
    {
        for (const Room& room : m_rooms)
            if (room.name == name)
                return &room;
        return nullptr;
    }

    // Goes by the folder alone, so it covers concrete files and interfaces alike. It is null
    // outside the rooms, as for src/app/app.h.
    const Room* roomOf(const QString& file) const
    {
        for (const Room& room : m_rooms)
            if (IsUnder(file, room.folder))
                return &room;
        return nullptr;
    }

    // Goes by the exact path, so it is null for a concrete header even when that lies in a room's
    // folder.
    const Room* interfaceRoomOf(const QString& file) const
    {
        for (const Room& room : m_rooms)
            if (room.interfaces.contains(file))
                return &room;
        return nullptr;
    }

    // The rule of the longest path that covers `file`.
    const FolderRule* ruleOf(const QString& file) const
    {
        // Rules do not add up: with one for src and one for src/app, a file in src/app is judged
        // by the second alone. Of two rules for the same path the earlier one wins, because the
        // comparison is strict.
        const FolderRule* best = nullptr;
        for (const FolderRule& rule : m_folderRules)
            if (IsUnder(file, rule.path) && (!best || rule.path.size() > best->path.size()))
                best = &rule;
        return best;
    }

    // The project file an include names, found as the compiler does: next
    // to the including file (quoted only), then under the src/ root.
    std::optional<QString> projectFileOf(const QString& file, const QString& name, bool angled) const
    {
        // cleanPath resolves the dots, without which the name would not be found in the set:
        // "../app/app.h" in src/search/a.cpp becomes src/app/app.h.
        const QString beside = QDir::cleanPath(QFileInfo(file).path() + u'/' + name);
        if (!angled && m_projectFiles.contains(beside))
            return beside;
        // Tried for angled names too, so writing <platform/...> does not get a project header past
        // the rules.
        const QString underSource = QDir::cleanPath(QStringLiteral("src/") + name);
        if (m_projectFiles.contains(underSource))
            return underSource;
        return std::nullopt;
    }

    // The room whose stack holds the third-party header `name`.
    const Room* stackRoomOf(const QString& name) const
    {
        // The Qt module comes from the folder in the name where there is one, and otherwise from
        // the header table: <QWebEnginePage> has no folder and is looked up. A name like
        // curl/curl.h leaves it empty, which equals no Qt module.
        QString module;
        if (name.startsWith(u"Qt"))
            module = name.section(u'/', 0, 0);
        else if (!name.contains(u'/'))
            module = m_qtModuleOf.value(name);
        for (const Room& room : m_rooms)
            for (const QString& entry : room.stack) {
                // A stack entry matches in one of three ways: a Qt module by name, an entry that
                // ends in a slash as the beginning of the include, and anything else as the whole
                // include.
                const bool matches = IsQtModule(entry) ? module == entry
                                     : entry.endsWith(u'/') ? name.startsWith(entry)
                                                            : name == entry;
                if (matches)
                    return &room;
            }
        return nullptr;
    }

    // Returns the reason for a break, or nullopt where the include is allowed. A project file is
    // looked for before a third-party header, and a name that is neither, such as <vector> or a Qt
    // header in no stack, passes.
    std::optional<QString> check(const QString& file, const QString& name, bool angled) const
    {
        const FolderRule* rule = ruleOf(file);
        if (!rule)
            return QStringLiteral("in a file no rule of include_rules.txt covers");
        if (const std::optional<QString> target = projectFileOf(file, name, angled))
            return checkProjectHeader(file, *rule, *target);
        if (const Room* stackRoom = stackRoomOf(name))
            return checkStackHeader(file, *rule, *stackRoom);
        return std::nullopt;
    }

    std::optional<QString> checkProjectHeader(const QString& file, const FolderRule& rule, const QString& target) const
    {
        const Room* targetRoom = roomOf(target);
        const Room* ownInterface = interfaceRoomOf(file);
        // Has to come before the test of the own folder below: key_store.h and sqlite_database.h
        // lie in the same room, so that test would let the interface pull in the concrete header.
        if (ownInterface && ownInterface == targetRoom && !ownInterface->interfaces.contains(target))
            return QStringLiteral("from an interface of the %1 room: an interface includes only interfaces")
                .arg(ownInterface->name);
        if (IsUnder(target, rule.path))
            return std::nullopt;
        // One fitting entry is enough. A keyword opens interfaces only, while a path opens
        // everything under it, concrete headers included.
        for (const QString& what : rule.may) {
            if (what == u"interfaces" && interfaceRoomOf(target))
                return std::nullopt;
            if (what.endsWith(u".interfaces") && targetRoom && targetRoom->name == what.section(u'.', 0, 0)
                && targetRoom->interfaces.contains(target))
                return std::nullopt;
            if (!isKeyword(what) && IsUnder(target, what))
                return std::nullopt;
        }
        const QString allowed = rule.may.isEmpty() ? QStringLiteral("nothing else") : rule.may.join(u' ');
        // Two different messages: a concrete header of a room is named as such, while an interface
        // or a file outside the rooms is only said to be out of reach. That is why key_store.h
        // included from the net room gets the second one.
        if (targetRoom && !targetRoom->interfaces.contains(target))
            return QStringLiteral("is not an interface of the %1 room: %2 may include %3")
                .arg(targetRoom->name, rule.path, allowed);
        return QStringLiteral("is outside what %1 may include: %2").arg(rule.path, allowed);
    }

    std::optional<QString> checkStackHeader(const QString& file, const FolderRule& rule, const Room& stackRoom) const
    {
        // Comes before the exemption for the room's own folder, which would cover the interface as
        // well. Whoever includes an interface would otherwise get the third-party header with it.
        if (interfaceRoomOf(file) == &stackRoom)
            return QStringLiteral("is the %1 room's stack: an interface of the room never includes it")
                .arg(stackRoom.name);
        // The room's own files need no entry in the table; others need the room's name with .stack
        // in their rule.
        if (IsUnder(file, stackRoom.folder) || rule.may.contains(stackRoom.name + QStringLiteral(".stack")))
            return std::nullopt;
        return QStringLiteral("is the %1 room's stack: only %2 may include it, not %3")
            .arg(stackRoom.name, stackRoom.folder, rule.path);
    }

    // A header that is not in this set is treated as third-party or standard.
    QSet<QString> m_projectFiles;
    // Nothing is added once the constructor is done, so the pointers the const methods hand out
    // and compare stay valid.
    QList<Room> m_rooms;
    QList<FolderRule> m_folderRules;
    QStringList m_errors;
    QHash<QString, QString> m_qtModuleOf;
};

// The C++ files of the scanned folders, by their paths from the root.
QStringList SourceFiles()
{
    QStringList files;
    const QDir root(SourceRoot);
    for (const QString& folder : ScannedFolders) {
        // The paths are made relative to the root below, because the rules and the set of project
        // files are written that way.
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(root.relativeFilePath(it.next()));
    }
    // The iterator promises no order; sorting keeps the list of breaks the same from run to run.
    files.sort();
    return files;
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    // An unreadable table reads as empty and so has no rules: every include in the tree is then
    // reported as uncovered, and the test does not pass by accident.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const IncludeRules& TheRules()
{
    // Both are built once, at the first call, and shared by the tests and all the probes. The
    // files come first because the rules take them in.
    static const QStringList files = SourceFiles();
    static const IncludeRules rules(Contents(QDir(SourceRoot).filePath(QStringLiteral("include_rules.txt"))),
                                    QSet<QString>(files.cbegin(), files.cend()));
    return rules;
}

TEST(IncludeRules, TheTableReadsWholeAndNamesOnlyWhatIsInTheTree)
{
    const QStringList errors = TheRules().errors();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(TheRules().knowsQtHeaders()) << "no Qt WebEngine headers under "
                                             << QLibraryInfo::path(QLibraryInfo::HeadersPath).toStdString();
}

TEST(IncludeRules, EveryIncludeOfTheTreeKeepsThem)
{
    const QStringList files = SourceFiles();
    // The tree itself, not an empty folder, is what passes.
    ASSERT_GT(files.size(), 150);
    // Breaks are gathered over all files before the check, so one run shows the whole list.
    QStringList broken;
    for (const QString& file : files)
        broken += TheRules().breaks(file, Contents(QDir(SourceRoot).filePath(file)));
    EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
}

// The including file need not exist, since breaks() works on a path and a text. A project header
// that it includes must exist, or it would be taken for an unknown header and allowed.
struct Probe {
    const char* name;
    const char* file;
    const char* include;
    // What the break says, or nullptr where the include is allowed.
    const char* broken;
};

void PrintTo(const Probe& probe, std::ostream* out)
{
    *out << probe.name;
}

// Empty, as a probe needs nothing but its parameter and the shared rules; it gives the suite its
// type.
class IncludeRulesProbe : public testing::TestWithParam<Probe> {};

TEST_P(IncludeRulesProbe, BreaksOnlyWhatTheTableForbids)
{
    const Probe& probe = GetParam();
    // The include stands on the second line, so the expected ":2:" also checks the counting of
    // lines.
    const QByteArray source = QByteArray("// probe\n") + probe.include + '\n';
    const QStringList found = TheRules().breaks(QString::fromUtf8(probe.file), source);
    if (!probe.broken) {
        EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
        return;
    }
    // ASSERT, because the next check reads the first element. More than one break for a single
    // include would be wrong as well.
    ASSERT_EQ(found.size(), 1);
    // Taking the text after the first space drops the directive, so the whole message reads like:
    // src/downloads/probe.cpp:2: <curl/curl.h> is the net room's stack: and so on.
    EXPECT_EQ(found[0].toStdString(), QStringLiteral("%1:2: %2")
                                          .arg(QString::fromUtf8(probe.file),
                                               QString::fromUtf8(probe.include).section(u' ', 1) + u' '
                                                   + QString::fromUtf8(probe.broken))
                                          .toStdString());
}

// The expected texts repeat lists from include_rules.txt, so a changed rule for src/app,
// src/settings or src/downloads needs a change here too. The probes with nullptr guard the other
// side: a check that forbade too much would fail them. Each name becomes part of a test name and
// must be unique, of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeRulesProbe,
    testing::Values(
        Probe{"CurlInDownloads", "src/downloads/probe.cpp", "#include <curl/curl.h>",
              "is the net room's stack: only src/platform/net may include it, not src/downloads"},
        Probe{"SqliteInApp", "src/app/probe.cpp", "#include <sqlite3.h>",
              "is the storage room's stack: only src/platform/storage may include it, not src/app"},
        Probe{"SodiumInSettings", "src/settings/probe.h", "#include <sodium.h>",
              "is the storage room's stack: only src/platform/storage may include it, not src/settings"},
        Probe{"WebEngineViewInDownloads", "src/downloads/probe.cpp", "#include <QtWebEngineWidgets/QWebEngineView>",
              "is the engine room's stack: only src/platform/engine may include it, not src/downloads"},
        Probe{"WebEngineClassHeaderInApp", "src/app/probe.cpp", "#include <QWebEnginePage>",
              "is the engine room's stack: only src/platform/engine may include it, not src/app"},
        Probe{"DBusInNet", "src/platform/net/probe.cpp", "#include <QDBusConnection>",
              "is the desktop room's stack: only src/platform/desktop may include it, not src/platform/net"},
        Probe{"MultimediaInTools", "tools/probe.cpp", "#include <QSoundEffect>",
              "is the desktop room's stack: only src/platform/desktop may include it, not tools"},
        Probe{"CurlInAnInterface", "src/platform/net/url_service.h", "#include <curl/curl.h>",
              "is the net room's stack: an interface of the room never includes it"},
        Probe{"MainWindowInSettings", "src/settings/probe.cpp", "#include \"app/main_window.h\"",
              "is outside what src/settings may include: src/platform/platform.h interfaces"},
        Probe{"ConcreteServiceInDownloads", "src/downloads/probe.cpp", "#include \"platform/net/curl_url_service.h\"",
              "is not an interface of the net room: src/downloads may include src/platform/platform.h interfaces"},
        Probe{"AngledConcreteServiceInApp", "src/app/probe.cpp", "#include <platform/storage/sqlite_key_store.h>",
              "is not an interface of the storage room: src/app may include src/settings src/search "
              "src/bookmarks src/downloads src/about src/platform/platform.h interfaces"},
        Probe{"StorageInNet", "src/platform/net/probe.cpp", "#include \"platform/storage/key_store.h\"",
              "is outside what src/platform/net may include: nothing else"},
        Probe{"ConcreteHeaderInAnInterface", "src/platform/storage/key_store.h",
              "#include \"platform/storage/sqlite_database.h\"",
              "from an interface of the storage room: an interface includes only interfaces"},
        Probe{"RuleOfNoFile", "scripts/probe.cpp", "#include <QString>",
              "in a file no rule of include_rules.txt covers"},
        Probe{"InterfaceInDownloads", "src/downloads/probe.cpp", "#include \"platform/net/url_service.h\"", nullptr},
        Probe{"OwnStackInNet", "src/platform/net/probe.cpp", "#include <curl/curl.h>", nullptr},
        Probe{"ConcreteServiceInMain", "src/main.cpp", "#include \"platform/storage/sqlite_key_store.h\"", nullptr},
        Probe{"PeerEngineProgramInBench", "bench/probe.cpp", "#include <QWebEngineView>", nullptr},
        Probe{"FeatureInTheMainWindow", "src/app/probe.cpp", "#include \"downloads/download_form.h\"", nullptr},
        Probe{"WidgetsEverywhere", "src/platform/net/probe.cpp", "#include <QWidget>", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
