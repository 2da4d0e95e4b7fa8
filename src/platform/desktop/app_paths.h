#pragma once

#include <QString>

// Where the program keeps its files.
//
// Run from its build folder, the INI files and the downloads live next to
// the executable: Window.ini, Settings.ini, Data/Sounds, Downloads.
// Installed (the executable's folder cannot be written, or the installed
// data folder sits beside it), the INI files go to $XDG_CONFIG_HOME/veltrane
// and downloads to the user's download folder. Either way the key store,
// the record of unfinished downloads and the sealing key are in
// $XDG_CONFIG_HOME/veltrane, the engine's data and cache in the XDG data
// and cache folders.
// VELTRANE_HOME names a folder for another browser's whole state: the INI
// files, the key store, the record, the sealing key and the downloads in
// it, the engine's data in Engine/ and its cache in Cache/.
// The sounds are always the program's: Data/Sounds next to the executable
// when it is there, else the installed data folder's.
struct AppPaths {
    QString home;       // Window.ini and Settings.ini
    QString config;     // $XDG_CONFIG_HOME/veltrane: key store, record of downloads, sealing key
    QString data;       // $XDG_DATA_HOME/veltrane: the engine's profile
    QString cache;      // $XDG_CACHE_HOME/veltrane: the engine's HTTP cache
    QString sounds;     // the cue files; empty (paths made by hand): home + "/Data/Sounds/"
    QString downloads;  // default download folder; empty: home + "/Downloads/"

    // From the environment and the executable's folder.
    static AppPaths fromEnvironment(const QString& executableFolder);

    QString windowIni() const { return home + QStringLiteral("/Window.ini"); }
    QString settingsIni() const { return home + QStringLiteral("/Settings.ini"); }
    // The record of unfinished downloads, shared by the browser and veltrane-get.
    QString unfinishedDownloads() const { return config + QStringLiteral("/downloads.db"); }
    QString soundsFolder() const;
    QString downloadsFolder() const;
};
