#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "platform/desktop/notifications.h"

// Notifications that show nothing: each is recorded, and a test clicks it.
class RecordingNotifications : public Notifications {
public:
    struct Shown {
        QString title;
        QString text;
        std::function<void()> activated;
    };

    void notify(const QString& title, const QString& text, std::function<void()> activated) override
    {
        shown.append({title, text, std::move(activated)});
    }

    QList<Shown> shown;
};
