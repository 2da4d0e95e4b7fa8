#pragma once

class BrowserViewFactory;
class Clock;
class DataProtection;
class Dialogs;
class ProfileIniFactory;

// One of each service the system needs of the machine. main.cpp builds the
// real bundle, tests a bundle of fakes. The services outlive every window.
struct Platform {
    BrowserViewFactory& views;
    ProfileIniFactory& inis;
    DataProtection& protection;
    Dialogs& dialogs;
    Clock& clock;
};
