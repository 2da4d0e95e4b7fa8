#pragma once

#include <optional>

#include <QString>

class DataProtection;

// The stored form of a password: empty for an empty password, otherwise
// "sealed:" and the Base64 text of the sealed UTF-8 bytes. Nothing when no
// sealing key is available; the password is then not stored at all.
std::optional<QString> SealPassword(DataProtection& protection, const QString& password);

// The password from its stored form. A value without the "sealed:" prefix
// is a plain password from an older file; one that cannot be unsealed
// (tampered, another user's) gives an empty password.
QString UnsealPassword(DataProtection& protection, const QString& stored);
