#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One tab of a saved session: its address, its caption and the engine's
// serialised back/forward history (empty for a tab never navigated).
struct SessionTab {
    QString address;
    QString title;
    QByteArray history;
};

// The open tabs in their order and which of them was active.
struct Session {
    QList<SessionTab> tabs;
    int active = 0;

    // The session file's text: JSON, the histories in base64.
    QByteArray toJson() const;
    // Empty (no tabs) when the text is no session; an active index out of
    // range becomes 0.
    static Session fromJson(const QByteArray& json);
};
