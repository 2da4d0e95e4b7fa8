/*
 * Claims the file manager's name and object path on the given bus and appends the address list of
 * each ShowItems call to a public list.
 */
#include "support/fake_file_manager.h"

namespace {

const QString Name = QStringLiteral("org.freedesktop.FileManager1");
const QString Path = QStringLiteral("/org/freedesktop/FileManager1");

} // namespace

FakeFileManager::FakeFileManager(const QDBusConnection& bus) : m_bus(bus)
{
    // The object goes up before the name, so a caller that sees the name owned can reach it.
    m_registered = m_bus.isConnected() && m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots)
                   && m_bus.registerService(Name);
}

FakeFileManager::~FakeFileManager()
{
    m_bus.unregisterService(Name);
    m_bus.unregisterObject(Path);
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&)
{
    shown.append(uris);
}
