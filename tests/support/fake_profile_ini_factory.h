#pragma once

#include <map>
#include <memory>

#include "platform/storage/profile_ini_factory.h"
#include "support/fake_profile_ini.h"

// Hands out FakeProfileIni objects by path. Each path has one Disk that the
// factory keeps, so a test can seed a "file" before the code under test
// opens it and read what it saved after it released it.
class FakeProfileIniFactory : public ProfileIniFactory {
public:
    std::unique_ptr<ProfileIni> open(const QString& path) override;

    // Puts `content` on the disk of `path`, as if a file held it.
    void seed(const QString& path, const QList<FakeProfileIni::Entry>& content);
    // The disk of `path` (created empty when nothing was opened or seeded).
    FakeProfileIni::Disk& disk(const QString& path);
    int openCount(const QString& path) const;

private:
    std::map<QString, std::shared_ptr<FakeProfileIni::Disk>> m_disks;
    std::map<QString, int> m_opens;
};
