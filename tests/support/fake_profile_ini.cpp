/*
 * Holds an INI file as a flat list of entries that is searched from the front. Each object copies
 * the saved entries when it is made and save() writes its whole copy back, so of two objects open
 * on one disk the last to save wins.
 */
#include "support/fake_profile_ini.h"

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

FakeProfileIni::FakeProfileIni(const QString& path, const QList<Entry>& content)
    : FakeProfileIni(path, std::make_shared<Disk>(Disk{content, {}, 0, false}))
{
}

// m_content is filled from m_disk, so m_disk must stay declared before it.
FakeProfileIni::FakeProfileIni(const QString& path, std::shared_ptr<Disk> disk)
    : m_path(path)
    , m_disk(std::move(disk))
    , m_content(m_disk->saved)
{
}

QString FakeProfileIni::path() const
{
    return m_path;
}

bool FakeProfileIni::contains(const QString& section, const QString& key) const
{
    return find(section, key) >= 0;
}

QString FakeProfileIni::readString(const QString& section, const QString& key,
                                   const QString& fallback) const
{
    const qsizetype index = find(section, key);
    // The cut is made on reading only; content() and the disk keep the full value.
    return index < 0 ? fallback : m_content.at(index).value.left(MaxValueLength);
}

void FakeProfileIni::writeString(const QString& section, const QString& key, const QString& value)
{
    m_disk->writes.append({section, key, value});
    const qsizetype index = find(section, key);
    if (index >= 0) {
        m_content[index].value = value;
        return;
    }
    // With entries in sections A, A, B, a new key of A goes to index 2, before B; a key of a new
    // section C keeps the starting index 3, the end.
    qsizetype at = m_content.size();
    for (qsizetype i = 0; i < m_content.size(); ++i) {
        if (sameName(m_content.at(i).section, section))
            at = i + 1;
    }
    m_content.insert(at, {section, key, value});
}

bool FakeProfileIni::save()
{
    // The working copy survives a failed save, so a later save() can still store it.
    if (m_disk->failSave)
        return false;
    m_disk->saved = m_content;
    ++m_disk->saves;
    return true;
}

void FakeProfileIni::setSaveFails(bool fails)
{
    m_disk->failSave = fails;
}

const QList<FakeProfileIni::Entry>& FakeProfileIni::content() const
{
    return m_content;
}

const FakeProfileIni::Disk& FakeProfileIni::disk() const
{
    return *m_disk;
}

qsizetype FakeProfileIni::find(const QString& section, const QString& key) const
{
    for (qsizetype i = 0; i < m_content.size(); ++i) {
        if (sameName(m_content.at(i).section, section) && sameName(m_content.at(i).key, key))
            return i;
    }
    return -1;
}
