/*
 * Builds file contents that are a pure function of a generation number, and recognises them again.
 * The readers take the number from a small part of what was saved, rebuild the whole from it and
 * compare. Writer and checker therefore share only these functions, and any change to the contents
 * applies to both at once.
 */
#include "saved_generation.h"

#include <QByteArray>
#include <QStringList>

#include "platform/storage/key_store.h"
#include "platform/storage/profile_ini.h"

namespace {

constexpr int IniKeys = 48;
constexpr qsizetype ValueLength = 1500;  // some 70 KiB a file: a save takes a while
constexpr qsizetype PayloadSize = 512 * 1024;
const QString Section = QStringLiteral("Soak");
const QString StorePath = QStringLiteral("SOFTWARE\\Veltrane\\Soak");
const QString PayloadName = QStringLiteral("Payload");

QString IniValue(SavedKind kind, int generation, int key)
{
    // "Окно" fits Windows-1251; the ideograph and the check mark do not.
    const QString word = kind == SavedKind::IniAnsi ? QStringLiteral("Окно") : QStringLiteral("窓✓");
    const QString head = QStringLiteral("%1 %2 %3 ").arg(word).arg(generation).arg(key);
    // Number and fill letter both change from one generation to the next: for key 0, generation 27
    // fills with 'b' (27 % 26 = 1), 28 with 'c'.
    return head + QString(ValueLength - head.size(), QChar(u'a' + (generation + key) % 26));
}

QByteArray Payload(int generation)
{
    QByteArray bytes(PayloadSize, Qt::Uninitialized);
    quint32 state = quint32(generation) * 2654435761u + 7;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Unsigned arithmetic wraps, so a generation yields the same bytes in every process.
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    // Twelve digits hold any non-negative int, so the prefix has a fixed width: 42 becomes
    // "000000000042".
    const QByteArray number = QByteArray::number(generation).rightJustified(12, '0');
    bytes.replace(0, number.size(), number);
    return bytes;
}

} // namespace

std::optional<SavedKind> SavedKindFromName(const QString& name)
{
    // A new kind must be added to this list too, or its name is not recognised.
    for (SavedKind kind : {SavedKind::IniAnsi, SavedKind::IniUtf8, SavedKind::KeyStore}) {
        if (SavedKindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QString SavedKindName(SavedKind kind)
{
    switch (kind) {
    case SavedKind::IniAnsi:
        return QStringLiteral("Window.ini");
    case SavedKind::IniUtf8:
        return QStringLiteral("Settings.ini");
    case SavedKind::KeyStore:
        break;
    }
    return QStringLiteral("keys.db");
}

void WriteIniGeneration(ProfileIni& ini, SavedKind kind, int generation)
{
    for (int key = 0; key < IniKeys; ++key)
        ini.writeString(Section, QStringLiteral("Key%1").arg(key), IniValue(kind, generation, key));
}

std::optional<int> IniGeneration(const ProfileIni& ini, SavedKind kind)
{
    const QString first = ini.readString(Section, QStringLiteral("Key0"), QString());
    bool ok = false;
    // Field 1 is the generation, as in "Окно 7 0 hhh..."; a missing key gives an empty field,
    // which fails to convert.
    const int generation = first.section(QLatin1Char(' '), 1, 1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    // If Key0 says 7 and Key30 still holds 6, the comparison fails at Key30.
    for (int key = 0; key < IniKeys; ++key) {
        if (ini.readString(Section, QStringLiteral("Key%1").arg(key), QString()) != IniValue(kind, generation, key))
            return std::nullopt;
    }
    return generation;
}

bool WriteStoreGeneration(KeyStore& store, int generation)
{
    return store.writeValue(KeyStore::Root::CurrentUser, StorePath, PayloadName, Payload(generation)).isOk();
}

std::optional<int> StoreGeneration(KeyStore& store)
{
    KeyStore::Data data;
    if (!store.readValue(KeyStore::Root::CurrentUser, StorePath, PayloadName, &data).isOk())
        return std::nullopt;
    const QByteArray* bytes = std::get_if<QByteArray>(&data);
    if (!bytes)
        return std::nullopt;
    bool ok = false;
    const int generation = bytes->left(12).toInt(&ok);
    // Comparing whole arrays also catches a wrong length.
    if (!ok || *bytes != Payload(generation))
        return std::nullopt;
    return generation;
}
