#pragma once

#include "platform/platform.h"
#include "support/fake_browser_view_factory.h"
#include "support/fake_clock.h"
#include "support/fake_data_protection.h"
#include "support/fake_dialogs.h"
#include "support/fake_profile_ini_factory.h"

// One of each fake service, bundled as the Platform the windows take.
struct FakePlatform {
    FakeBrowserViewFactory views;
    FakeProfileIniFactory inis;
    FakeDataProtection protection;
    FakeDialogs dialogs;
    FakeClock clock;
    Platform platform{views, inis, protection, dialogs, clock};
};
