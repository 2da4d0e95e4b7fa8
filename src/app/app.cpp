#include "app/app.h"

#include "about/about_dialog.h"
#include "app/main_window.h"
#include "downloads/download_component.h"
#include "downloads/download_form.h"
#include "downloads/download_request.h"
#include "platform/platform.h"
#include "settings/options_dialog.h"

App::App(Platform& platform, const AppPaths& paths, const QStringList& arguments)
    : m_form1(std::make_unique<TForm1>(*this, platform, paths, arguments)),
      m_downloadForm(std::make_unique<TDownloadForm>(
          platform, paths.home, [form = m_form1.get()](const QString& cue) { form->PlayCue(cue); })),
      m_downloadRequest(std::make_unique<TDownloadRequest>(platform.shell, platform.dialogs,
                                                           m_downloadForm->openRule, m_downloadForm->saveFolder())),
      m_about(std::make_unique<TAboutF>(platform, m_form1.get())),
      m_options(std::make_unique<TOptionsF>(*m_form1, platform, paths))
{
    // An installed copy downloads into the user's download folder, a copy in
    // its build folder next to itself.
    m_downloadForm->IEDownload->DownloadDir = paths.downloadsFolder();
}

App::~App()
{
    // The settings dialog writes Settings.ini, the main window Window.ini last.
    m_options.reset();
    m_about.reset();
    m_downloadRequest.reset();
    m_downloadForm.reset();
    m_form1.reset();
}

void App::show()
{
    m_form1->show();
}
