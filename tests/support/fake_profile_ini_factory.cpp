/*
 * Keeps one shared Disk per exact path, made on first use by disk(), and counts the opens of each
 * path.
 */
#include "support/fake_profile_ini_factory.h"

std::unique_ptr<ProfileIni> FakeProfileIniFactory::open(const QString& path)
{
    // Called to make the disk if there is none yet; at() below would throw without it.
    disk(path);
    ++m_opens[path];
    return std::make_unique<FakeProfileIni>(path, m_disks.at(path));
}

void FakeProfileIniFactory::seed(const QString& path, const QList<FakeProfileIni::Entry>& content)
{
    disk(path).saved = content;
}

FakeProfileIni::Disk& FakeProfileIniFactory::disk(const QString& path)
{
    auto& slot = m_disks[path];
    if (!slot)
        slot = std::make_shared<FakeProfileIni::Disk>();
    return *slot;
}

int FakeProfileIniFactory::openCount(const QString& path) const
{
    const auto found = m_opens.find(path);
    return found == m_opens.end() ? 0 : found->second;
}
