#pragma once

#include <QWidget>

#include "platform/moniker.h"

struct Platform;

// The download manager window "Загрузки".
class TDownloadForm : public QWidget {
    Q_OBJECT
public:
    explicit TDownloadForm(Platform& platform);

    // A browser view handed a file download over.
    void TakeOverDownload(const Moniker& moniker);

private:
    Platform& m_platform;
};
