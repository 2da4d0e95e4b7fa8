#pragma once

#include <memory>

#include <QList>
#include <QString>

#include "platform/storage/profile_ini.h"

// An INI "file" in memory with the same name rules as the real one: names
// match without regard to case, the first of duplicate names counts, values
// read back cut to MaxValueLength. Writes change a working copy; save()
// copies it to the shared Disk, which outlives the object, so a test can
// look at what the code under test saved after it released the file.
class FakeProfileIni : public ProfileIni {
public:
    struct Entry {
        QString section;
        QString key;
        QString value;
        bool operator==(const Entry&) const = default;
    };

    // What is "on disk" for one path.
    struct Disk {
        QList<Entry> saved;   // content as of the last save, in file order
        QList<Entry> writes;  // every writeString, in call order, across opens
        int saves = 0;        // successful saves
        bool failSave = false;
    };

    explicit FakeProfileIni(const QString& path = QStringLiteral("fake.ini"),
                            const QList<Entry>& content = {});
    FakeProfileIni(const QString& path, std::shared_ptr<Disk> disk);

    QString path() const override;
    bool contains(const QString& section, const QString& key) const override;
    QString readString(const QString& section, const QString& key,
                       const QString& fallback) const override;
    void writeString(const QString& section, const QString& key, const QString& value) override;
    // False, with nothing saved, while the disk's failSave is set.
    [[nodiscard]] bool save() override;

    void setSaveFails(bool fails);
    // The working copy, in file order: a new key follows the last key of its
    // section, a new section goes at the end.
    const QList<Entry>& content() const;
    const Disk& disk() const;

private:
    qsizetype find(const QString& section, const QString& key) const;

    QString m_path;
    std::shared_ptr<Disk> m_disk;
    QList<Entry> m_content;
};
