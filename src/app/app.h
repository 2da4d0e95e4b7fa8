#pragma once

#include <memory>

#include <QStringList>

#include "platform/desktop/app_paths.h"

class TAboutF;
class TDownloadForm;
class TDownloadRequest;
class TForm1;
class TOptionsF;
struct Platform;

// The one owner of the five windows, none of which has a Qt parent: created
// in a fixed order, destroyed in the reverse order, so Settings.ini is
// written before Window.ini. Every window reaches the others through this
// object.
class App {
public:
    App(Platform& platform, const AppPaths& paths, const QStringList& arguments);
    ~App();

    TForm1& mainWindow() { return *m_form1; }
    TDownloadForm& downloadForm() { return *m_downloadForm; }
    TDownloadRequest& downloadRequest() { return *m_downloadRequest; }
    TAboutF& about() { return *m_about; }
    TOptionsF& options() { return *m_options; }

    // Shows the main window, which opens the first pages.
    void show();

private:
    // Declaration order is creation order.
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TDownloadForm> m_downloadForm;
    std::unique_ptr<TDownloadRequest> m_downloadRequest;
    std::unique_ptr<TAboutF> m_about;
    std::unique_ptr<TOptionsF> m_options;
};
