#include "downloads/download_form.h"

#include "platform/dialogs.h"
#include "platform/platform.h"

TDownloadForm::TDownloadForm(Platform& platform) : QWidget(nullptr, Qt::Window), m_platform(platform)
{
    setWindowTitle(QStringLiteral("Загрузки"));
    resize(560, 300);
}

void TDownloadForm::TakeOverDownload(const Moniker& moniker)
{
    // Until the download list exists, no hand-over may pass unnoticed.
    m_platform.dialogs.message(this, moniker.address.toDisplayString(), Dialogs::Icon::Information);
}
