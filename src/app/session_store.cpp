#include "app/session_store.h"

#include <QFile>
#include <QSaveFile>

#include "app/tab_page.h"
#include "app/tab_pages.h"
#include "platform/engine/browser_view.h"

namespace {

// The least time between two writes of the session while the tabs change.
constexpr int SaveDelayMs = 1000;
const QByteArray RunningMark = "running\n";
const QByteArray RestoredMark = "restored after an unclean end\n";

} // namespace

SessionStore::SessionStore(TabPages& pages, const QString& folder, int survivalMs, QObject* parent)
    : QObject(parent), m_pages(pages), m_folder(folder), m_survivalMs(survivalMs)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &SessionStore::save);
    m_survivalTimer.setSingleShot(true);
    connect(&m_survivalTimer, &QTimer::timeout, this, [this] { writeMark(false); });
    if (m_folder.isEmpty())
        return;
    QFile session(sessionPath());
    if (session.open(QIODevice::ReadOnly))
        m_previous.session = Session::fromJson(session.readAll());
    QFile mark(markPath());
    if (mark.open(QIODevice::ReadOnly)) {
        m_previous.unclean = true;
        m_previous.crashLoop = mark.readAll() == RestoredMark;
    }
}

const SessionStore::Previous& SessionStore::previous() const
{
    return m_previous;
}

QString SessionStore::sessionPath() const
{
    return m_folder + QStringLiteral("/session.json");
}

QString SessionStore::markPath() const
{
    return m_folder + QStringLiteral("/session.running");
}

void SessionStore::begin(bool restoredAfterCrash)
{
    if (m_folder.isEmpty() || m_begun)
        return;
    m_begun = true;
    writeMark(restoredAfterCrash);
    if (restoredAfterCrash)
        m_survivalTimer.start(m_survivalMs);
    connect(&m_pages, &TabPages::added, this, &SessionStore::scheduleSave);
    connect(&m_pages, &TabPages::navigated, this, &SessionStore::scheduleSave);
    connect(&m_pages, &TabPages::closed, this, &SessionStore::scheduleSave);
    connect(&m_pages, &TabPages::activated, this, &SessionStore::scheduleSave);
    // What is open now (restored or opened at start) is the session already.
    scheduleSave();
}

void SessionStore::end()
{
    if (!m_begun)
        return;
    m_saveTimer.stop();
    m_survivalTimer.stop();
    save();
    QFile::remove(markPath());
    m_begun = false;
}

void SessionStore::scheduleSave()
{
    // A change during the wait is saved with it: at most one write a second.
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

Session SessionStore::current() const
{
    Session session;
    for (int i = 0; i < m_pages.count(); ++i) {
        const BrowserView* view = m_pages.page(i)->Browser;
        session.tabs.append({view->LocationURL(), view->LocationName(), view->saveHistory()});
    }
    const int active = m_pages.indexOf(m_pages.active());
    session.active = active < 0 ? 0 : active;
    return session;
}

void SessionStore::save()
{
    QString reason;
    if (writeWhole(sessionPath(), current().toJson(), &reason) || m_failureShown)
        return;
    m_failureShown = true;
    emit saveFailed(sessionPath(), reason);
}

void SessionStore::writeMark(bool restoredAfterCrash)
{
    QString reason;
    if (!writeWhole(markPath(), restoredAfterCrash ? RestoredMark : RunningMark, &reason) && !m_failureShown) {
        m_failureShown = true;
        emit saveFailed(markPath(), reason);
    }
}

bool SessionStore::writeWhole(const QString& path, const QByteArray& content, QString* reason) const
{
    // The addresses are the user's own: no one else may read them.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly)
                         && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                         && file.write(content) == content.size() && file.commit();
    if (!written)
        *reason = file.errorString();
    return written;
}
