#pragma once

#include <QByteArray>

#include "platform/storage/data_protection.h"

// Reversible sealing for tests: the plain bytes, scrambled, behind a tag
// computed with the fake's key. A value sealed under another key, or changed
// in any byte, does not unseal. With the "no key" switch on, seal and unseal
// give nothing, as the real one does when its key file is refused.
class FakeDataProtection : public DataProtection {
public:
    explicit FakeDataProtection(const QByteArray& key = QByteArrayLiteral("this user"));

    std::optional<QByteArray> seal(const QByteArray& plain) override;
    std::optional<QByteArray> unseal(const QByteArray& sealed) override;

    void setNoKey(bool noKey);

private:
    QByteArray tag(const QByteArray& plain) const;

    QByteArray m_key;
    bool m_noKey = false;
};
