#pragma once

#include <QString>

// An INI file with private-profile semantics: section and key names match
// without regard to case; text values are at most MaxValueLength
// characters. Reading happens at open; writes change the content in memory
// and save() replaces the file as a whole.
class ProfileIni {
public:
    static constexpr int MaxValueLength = 2047;

    virtual ~ProfileIni() = default;

    virtual QString path() const = 0;
    virtual bool contains(const QString& section, const QString& key) const = 0;
    // The stored text (cut to MaxValueLength), `fallback` when the key is missing.
    virtual QString readString(const QString& section, const QString& key,
                               const QString& fallback) const = 0;
    virtual void writeString(const QString& section, const QString& key, const QString& value) = 0;
    // Replaces the file atomically, keeping sections, keys and comments it
    // does not own. False when the file could not be written; the old file
    // is then left as it was.
    [[nodiscard]] virtual bool save() = 0;
};

// How integer text is read: both rules take decimal and "0x"/"0X" hex when
// the text is longer than two characters; DollarHex also takes "$1F".
enum class IniNumberRule { Plain, DollarHex };

// Integer value of `text` with blanks around it ignored, or `fallback` when
// it is empty, not a number or outside 32 bits. Decimal may carry a sign;
// hex stands for a 32-bit pattern, so "0xFFFFFFFF" is -1.
int IniInteger(const QString& text, int fallback, IniNumberRule rule);

int ReadIniInteger(const ProfileIni& ini, const QString& section, const QString& key, int fallback,
                   IniNumberRule rule);
// Any non-zero number is true; missing, empty or not a number gives `fallback`.
bool ReadIniBool(const ProfileIni& ini, const QString& section, const QString& key, bool fallback,
                 IniNumberRule rule);
void WriteIniInteger(ProfileIni& ini, const QString& section, const QString& key, int value);
void WriteIniBool(ProfileIni& ini, const QString& section, const QString& key, bool value);
