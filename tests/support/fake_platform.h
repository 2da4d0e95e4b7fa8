#pragma once

#include "platform/desktop/posix_file_system.h"
#include "platform/net/curl_url_service.h"
#include "platform/net/hand_over_url_service.h"
#include "platform/platform.h"
#include "platform/storage/zone_map.h"
#include "support/fake_browser_view_factory.h"
#include "support/fake_clock.h"
#include "support/fake_data_protection.h"
#include "support/fake_dialogs.h"
#include "support/fake_key_store.h"
#include "support/fake_profile_ini_factory.h"
#include "support/fake_unfinished_downloads.h"
#include "support/recording_notifications.h"
#include "support/recording_shell.h"
#include "support/recording_wave_player.h"

// One of each fake service, bundled as the Platform the windows take. The
// zone rules, the URL service and the file system are the real ones: they
// touch nothing until asked, and the zones keep their map in the fake key
// store. The record of unfinished downloads is the user's state in memory.
struct FakePlatform {
    FakeBrowserViewFactory views;
    FakeProfileIniFactory inis;
    FakeDataProtection protection;
    FakeDialogs dialogs;
    FakeClock clock;
    FakeKeyStore keys;
    ZoneMap zones{keys};
    RecordingShell shell;
    RecordingWavePlayer wave;
    CurlUrlService urls;
    PosixFileSystem files;
    HandOverUrlService handOver{urls};
    RecordingNotifications notifications;
    FakeUnfinishedDownloads unfinished;
    // The services a test puts in place of the fakes; the others stay.
    struct Replacing {
        BrowserViewFactory* views = nullptr;
        ProfileIniFactory* inis = nullptr;
        KeyStore* keys = nullptr;
        WavePlayer* wave = nullptr;
        UrlService* urls = nullptr;
        UrlService* handOver = nullptr;
        Notifications* notifications = nullptr;
    };

    Platform platform = with({});

    // The same services, with those of `other` in place of their fakes.
    Platform with(const Replacing& other)
    {
        return Platform{
            .views = other.views ? *other.views : views,
            .inis = other.inis ? *other.inis : inis,
            .protection = protection,
            .dialogs = dialogs,
            .clock = clock,
            .keys = other.keys ? *other.keys : keys,
            .zones = zones,
            .shell = shell,
            .wave = other.wave ? *other.wave : wave,
            .urls = other.urls ? *other.urls : urls,
            .files = files,
            .handOver = other.handOver ? *other.handOver : handOver,
            .notifications = other.notifications ? *other.notifications : notifications,
            .unfinished = unfinished,
        };
    }
};
