#pragma once

#include <optional>

#include <QByteArray>

// Per-user sealing of secrets: only the same user account can unseal.
class DataProtection {
public:
    virtual ~DataProtection() = default;
    // Sealed bytes, or nothing when no key is available.
    virtual std::optional<QByteArray> seal(const QByteArray& plain) = 0;
    // The plain bytes, or nothing for a tampered or foreign value.
    virtual std::optional<QByteArray> unseal(const QByteArray& sealed) = 0;
};
