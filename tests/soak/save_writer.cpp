// Saves one file over and over, each time the next generation, and reports
// every finished save on standard output ("<generation>\n"), until it is
// killed. The soak test kills it at random moments and checks the file.
//
//   soak_save_writer Window.ini|Settings.ini|keys.db <path> <first generation>
#include <QString>

#include <cstdio>
#include <unistd.h>

#include "platform/storage/ini_file.h"
#include "platform/storage/sqlite_key_store.h"
#include "saved_generation.h"

namespace {

void Report(int generation)
{
    const QByteArray line = QByteArray::number(generation) + '\n';
    // Unbuffered: a line that is out was saved before it.
    (void)::write(STDOUT_FILENO, line.constData(), size_t(line.size()));
}

int SaveIni(SavedKind kind, const QString& path, int generation)
{
    for (;; ++generation) {
        IniFile ini(path);
        WriteIniGeneration(ini, kind, generation);
        if (!ini.save()) {
            std::fprintf(stderr, "save of %s failed\n", qPrintable(path));
            return 1;
        }
        Report(generation);
    }
}

int SaveStore(const QString& path, int generation)
{
    SqliteKeyStore store(path);
    if (!store.openError().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(store.openError()));
        return 1;
    }
    for (;; ++generation) {
        if (!WriteStoreGeneration(store, generation)) {
            std::fprintf(stderr, "write to %s failed\n", qPrintable(path));
            return 1;
        }
        Report(generation);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const auto kind = argc == 4 ? SavedKindFromName(QString::fromLocal8Bit(argv[1])) : std::nullopt;
    bool ok = false;
    const int first = argc == 4 ? QByteArray(argv[3]).toInt(&ok) : 0;
    if (!kind || !ok) {
        std::fprintf(stderr, "usage: soak_save_writer Window.ini|Settings.ini|keys.db <path> <first generation>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    return *kind == SavedKind::KeyStore ? SaveStore(path, first) : SaveIni(*kind, path, first);
}
