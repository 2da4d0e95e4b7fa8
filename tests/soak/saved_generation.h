#pragma once

#include <QString>

#include <optional>

class KeyStore;
class ProfileIni;

// Numbered versions ("generations") of a saved file, such that any mix of two
// versions, a cut-off file or an empty one is told apart from a whole one.
// Shared by the writer that gets killed (soak_save_writer) and the test that
// checks what it left.

// Which file is saved: Window.ini-like text that Windows-1251 can hold,
// Settings.ini-like text that needs UTF-8, or the key store.
enum class SavedKind { IniAnsi, IniUtf8, KeyStore };

std::optional<SavedKind> SavedKindFromName(const QString& name);
QString SavedKindName(SavedKind kind);

// Writes every key of `generation` (the file is replaced only by save()).
void WriteIniGeneration(ProfileIni& ini, SavedKind kind, int generation);
// The generation of a whole file; nothing for a mix, a cut-off or an empty file.
std::optional<int> IniGeneration(const ProfileIni& ini, SavedKind kind);

// One transaction that replaces the stored generation.
bool WriteStoreGeneration(KeyStore& store, int generation);
std::optional<int> StoreGeneration(KeyStore& store);
