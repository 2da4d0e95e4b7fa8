#include "downloads/download_request.h"

TDownloadRequest::TDownloadRequest()
{
    setWindowTitle(QStringLiteral("Загрузка файла"));
}
