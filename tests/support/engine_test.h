#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/engine/web_engine_view_factory.h"
#include "platform/platform.h"
#include "support/fake_platform.h"

// A test fixture for the windows on the real engine: one view factory (and
// so one engine profile) over a temporary folder for the whole suite, since
// the engine keeps one profile of a name per process, and the fake services
// around it. The folder also serves the tests as a home for their files.
template <typename Base = ::testing::Test>
class EngineTest : public Base {
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        views = new WebEngineViewFactory(folder->filePath(QStringLiteral("data")),
                                         folder->filePath(QStringLiteral("cache")));
    }
    static void TearDownTestSuite()
    {
        delete views;
        delete folder;
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline WebEngineViewFactory* views = nullptr;
    FakePlatform fake;
    Platform platform = fake.with({.views = views});
};
