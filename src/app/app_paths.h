#pragma once

#include <QString>

// Where the program keeps its files. `home` is the executable's folder (or
// VELTRANE_HOME), holding Window.ini, Settings.ini, Data/Sounds and
// Downloads; the others follow the XDG base directories.
struct AppPaths {
    QString home;
    QString config;   // $XDG_CONFIG_HOME/veltrane: key store, sealing key
    QString data;     // $XDG_DATA_HOME/veltrane: the engine's profile
    QString cache;    // $XDG_CACHE_HOME/veltrane: the engine's HTTP cache

    // From the environment; `executableFolder` when VELTRANE_HOME is unset.
    static AppPaths fromEnvironment(const QString& executableFolder);

    QString windowIni() const { return home + QStringLiteral("/Window.ini"); }
    QString settingsIni() const { return home + QStringLiteral("/Settings.ini"); }
    QString soundsFolder() const { return home + QStringLiteral("/Data/Sounds/"); }
};
