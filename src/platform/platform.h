#pragma once

class BrowserViewFactory;
class Clock;
class DataProtection;
class Dialogs;
class FileSystem;
class KeyStore;
class Notifications;
class ProfileIniFactory;
class Shell;
class UnfinishedDownloads;
class UrlService;
class WavePlayer;
class Zones;

// One of each service the system needs of the machine. main.cpp builds the
// real bundle, tests a bundle of fakes. The services outlive every window.
struct Platform {
    BrowserViewFactory& views;
    ProfileIniFactory& inis;
    DataProtection& protection;
    Dialogs& dialogs;
    Clock& clock;
    KeyStore& keys;
    Zones& zones;
    Shell& shell;
    WavePlayer& wave;
    UrlService& urls;
    FileSystem& files;
    // The download window's URL service: what a browser view hands over is
    // served from the engine's own download, the rest from `urls`.
    UrlService& handOver;
    Notifications& notifications;
    UnfinishedDownloads& unfinished;
};
