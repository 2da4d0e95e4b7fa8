#include "app/unanswered_launch.h"

#include <QProcessEnvironment>
#include <QStringList>

#include "platform/desktop/dialogs.h"

const QString UnansweredLaunch::Text =
    QStringLiteral("Запущенный Veltrane не отвечает. Закройте его и запустите Veltrane ещё раз.");

bool UnansweredLaunch::canShowMessages(const QProcessEnvironment& environment)
{
    // Without a choice Qt takes the X or the Wayland display it finds.
    QStringList platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM")).split(u';', Qt::SkipEmptyParts);
    if (platforms.isEmpty())
        platforms = {QStringLiteral("xcb"), QStringLiteral("wayland")};
    for (const QString& platform : platforms) {
        const QString name = platform.section(u':', 0, 0).trimmed();
        if (name == QLatin1String("xcb") && !environment.value(QStringLiteral("DISPLAY")).isEmpty())
            return true;
        if (name.startsWith(QLatin1String("wayland")) && !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
            return true;
    }
    return false;
}

int UnansweredLaunch::report(Dialogs* dialogs, std::FILE* errors)
{
    if (dialogs)
        dialogs->message(nullptr, Text, Dialogs::Icon::Error);
    else
        std::fprintf(errors, "veltrane: %s\n", Text.toLocal8Bit().constData());
    return 1;
}
