/*
 * Seals a value as an 8-byte keyed tag followed by the plain bytes XORed with a constant.
 * Unsealing undoes the XOR, computes the tag afresh and gives the bytes back only when both tags
 * agree.
 */
#include "support/fake_data_protection.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

namespace {

constexpr qsizetype TagSize = 8;

QByteArray scrambled(QByteArray bytes)
{
    for (char& byte : bytes)
        byte = char(byte ^ 0x5A);
    return bytes;
}

} // namespace

FakeDataProtection::FakeDataProtection(const QByteArray& key)
    : m_key(key)
{
}

std::optional<QByteArray> FakeDataProtection::seal(const QByteArray& plain)
{
    if (m_noKey)
        return std::nullopt;
    return tag(plain) + scrambled(plain);
}

std::optional<QByteArray> FakeDataProtection::unseal(const QByteArray& sealed)
{
    // Shorter input must be refused here, because sliced() and first() need 8 bytes; exactly 8 is
    // a sealed empty value.
    if (m_noKey || sealed.size() < TagSize)
        return std::nullopt;
    const QByteArray plain = scrambled(sealed.sliced(TagSize));
    if (sealed.first(TagSize) != tag(plain))
        return std::nullopt;
    return plain;
}

void FakeDataProtection::setNoKey(bool noKey)
{
    m_noKey = noKey;
}

QByteArray FakeDataProtection::tag(const QByteArray& plain) const
{
    return QMessageAuthenticationCode::hash(plain, m_key, QCryptographicHash::Sha256).first(TagSize);
}
