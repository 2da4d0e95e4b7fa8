#pragma once

#include <QDialog>

// The dialog that asks what to do with a file being downloaded.
class TDownloadRequest : public QDialog {
    Q_OBJECT
public:
    TDownloadRequest();
};
