#pragma once

#include <QString>

#include <functional>

// Desktop notifications: a short message outside the program's windows.
class Notifications {
public:
    virtual ~Notifications() = default;

    // Shows `title` over `text`; `activated` runs when the user clicks the
    // notification. Without a notification service nothing is shown and
    // nothing fails; the call never waits for the desktop.
    virtual void notify(const QString& title, const QString& text, std::function<void()> activated) = 0;
};
