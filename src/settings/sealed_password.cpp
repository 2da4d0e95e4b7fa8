/*
 * Turns a password into its stored text and back, with the prefix telling sealed values from plain
 * ones.
 */
#include "settings/sealed_password.h"

#include "platform/storage/data_protection.h"

namespace {

const QString SealedPrefix = QStringLiteral("sealed:");

} // namespace

std::optional<QString> SealPassword(DataProtection& protection, const QString& password)
{
    // Returns before the key is needed, so an empty password succeeds even where sealing would
    // fail.
    if (password.isEmpty())
        return QString();
    const std::optional<QByteArray> sealed = protection.seal(password.toUtf8());
    if (!sealed)
        return std::nullopt;
    return SealedPrefix + QString::fromLatin1(sealed->toBase64());
}

QString UnsealPassword(DataProtection& protection, const QString& stored)
{
    if (!stored.startsWith(SealedPrefix))
        return stored;
    // Decoding is strict: one invalid character gives an empty password instead of damaged bytes.
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(SealedPrefix.size()).toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const std::optional<QByteArray> plain = protection.unseal(*decoded);
    return plain ? QString::fromUtf8(*plain) : QString();
}
