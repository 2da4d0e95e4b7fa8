#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "app/session.h"

class TabPages;

// Keeps the open tabs of the run in a session file of its own, written whole
// through a temporary file at most once a second while they change and at
// the end, and a mark that the run is on, which only a clean end removes: a
// mark found at start-up tells that the last run ended uncleanly. Nothing is
// kept when the folder is empty. `pages` must outlive the store.
class SessionStore : public QObject {
    Q_OBJECT
public:
    // What the last run left.
    struct Previous {
        Session session;
        // The last run ended without its clean end (killed, crashed, power lost).
        bool unclean = false;
        // ... and it had itself restored after an unclean end and did not
        // last `survivalMs` after that restore: restoring again may end the
        // same way.
        bool crashLoop = false;
    };

    SessionStore(TabPages& pages, const QString& folder, int survivalMs, QObject* parent);

    // As read when the store was made.
    const Previous& previous() const;
    // Marks the run as on and from now on saves the tabs as they change.
    // `restoredAfterCrash`: the tabs come from an unclean end; for the first
    // `survivalMs` an unclean end of this run counts as a crash loop.
    // Later calls do nothing.
    void begin(bool restoredAfterCrash);
    // Saves the tabs and removes the mark; nothing before begin().
    void end();

    QString sessionPath() const;

signals:
    // The session file could not be written; raised once per run.
    void saveFailed(const QString& path, const QString& reason);

private:
    void scheduleSave();
    void save();
    Session current() const;
    // False with the reason when the file could not be written whole.
    bool writeWhole(const QString& path, const QByteArray& content, QString* reason) const;
    void writeMark(bool restoredAfterCrash);
    QString markPath() const;

    TabPages& m_pages;
    QString m_folder;
    int m_survivalMs;
    Previous m_previous;
    bool m_begun = false;
    bool m_failureShown = false;
    QTimer m_saveTimer;
    QTimer m_survivalTimer;
};
