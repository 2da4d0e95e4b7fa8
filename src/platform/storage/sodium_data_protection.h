#pragma once

#include <array>
#include <optional>

#include <QString>

#include "platform/storage/data_protection.h"

// Seals with libsodium's secretbox under a key of this user's own: the file
// "seal.key" in the key folder (the caller passes $XDG_CONFIG_HOME/veltrane).
// Sealed bytes are a random nonce followed by the box, so sealing the same
// text twice gives different bytes.
//
// The key is read at the first seal or unseal. The first seal creates it
// when it is missing: the folder (and its missing parents) with mode 0700,
// the file with mode 0600, never through a symbolic link and never over a
// file that another run created meanwhile. An existing key file is refused
// (seal and unseal then give nothing, and the file is left alone) unless it
// is a regular file of the current user, of the right size, without any
// group or other permission.
class SodiumDataProtection : public DataProtection {
public:
    static constexpr const char* KeyFileName = "seal.key";

    explicit SodiumDataProtection(const QString& keyFolder);
    ~SodiumDataProtection() override;
    SodiumDataProtection(const SodiumDataProtection&) = delete;
    SodiumDataProtection& operator=(const SodiumDataProtection&) = delete;

    std::optional<QByteArray> seal(const QByteArray& plain) override;
    std::optional<QByteArray> unseal(const QByteArray& sealed) override;

private:
    enum class KeyState { Unknown, Ready, Missing, Refused };

    // Ready after this when the key could be read (or created, if `create`).
    void loadKey(bool create);
    KeyState readKeyFile();
    [[nodiscard]] bool createKeyFile();

    QString m_keyFolder;
    KeyState m_state = KeyState::Unknown;
    std::array<unsigned char, 32> m_key{};
};
