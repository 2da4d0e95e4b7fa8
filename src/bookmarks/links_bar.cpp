/*
 * Keeps a toolbar of link buttons in step with string values in the key store. Adding, removing
 * and clearing write to the store first and then call RebuildButtons, which drops the old actions,
 * reads the store again through LoadLinks and gives each link a new action, so the buttons are not
 * patched in place. Each action carries its address as data, and a click takes it from there to
 * the browser view and the status bar callback. The action group ties it together: it owns the
 * link actions, sets their order and tells them from foreign ones.
 */
#include "bookmarks/links_bar.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "platform/desktop/dialogs.h"
#include "platform/engine/browser_view.h"
#include "platform/storage/key_store.h"

namespace {

using Root = KeyStore::Root;

const QString ReadError = QStringLiteral("Error while reading the links from the registry!");
const QString AddError = QStringLiteral("Error while adding the site to the registry!");
const QString SiteNotFound = QStringLiteral("We could not find the site in the list.");
const QString RemoveSiteError = QStringLiteral("Error while removing the site from the registry!");
const QString ListNotFound = QStringLiteral("We could not locate the list.");
const QString RemoveListError = QStringLiteral("Error while removing the list from the registry!");
const QString ClearQuestion = QStringLiteral("Вы действительно хотите очистить все закладки?");

// Button texts treat "&" as a mnemonic; titles show it as it is.
QString buttonText(const QString& caption)
{
    QString text = caption;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

const QString TLinksBar::ApplicationKey = QStringLiteral("SOFTWARE\\Veltrane");
const QString TLinksBar::LinksKey = QStringLiteral("SOFTWARE\\Veltrane\\Links");

TLinksBar::TLinksBar(KeyStore& keys, Dialogs& dialogs, QWidget* parent)
    : QToolBar(parent), m_keys(keys), m_dialogs(dialogs), m_group(new QActionGroup(this))
{
    m_links.reserve(30);
    m_group->setExclusive(true);
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(16, 16));
    setMinimumHeight(26);
    LinkImage = style()->standardIcon(QStyle::SP_FileLinkIcon);
}

void TLinksBar::setShown(bool shown)
{
    setVisible(true);
    if (shown != m_shown)
        setVisible(shown);
    m_shown = shown;
}

void TLinksBar::Loaded()
{
    RebuildButtons(0);
}

void TLinksBar::AddLink(const QString& name, const QString& address)
{
    KeyStoreStatus status = m_keys.createKey(Root::LocalMachine, ApplicationKey);
    // The status carries over: when the key cannot be created the write is skipped, and either
    // failure ends in the same message. The rebuild below runs in both cases.
    if (status.isOk())
        status = m_keys.writeString(Root::LocalMachine, LinksKey, name, address);
    if (status.isOk())
        setVisible(true);
    else
        showError(AddError);
    RebuildButtons(0);
    update();
}

void TLinksBar::RemoveLink(const QString& name)
{
    removeFrom(LinksKey, [&] { return m_keys.deleteValue(Root::LocalMachine, LinksKey, name); },
               SiteNotFound, RemoveSiteError);
    RebuildButtons(0);
}

void TLinksBar::ClearLinks()
{
    if (m_dialogs.confirm(window(), ClearQuestion) != Dialogs::Answer::Ok)
        return;
    // The parent key is the one checked here, so an existing application key without a Links key
    // reaches deleteKey, whose NotFound then shows ListNotFound.
    removeFrom(ApplicationKey, [this] { return m_keys.deleteKey(Root::LocalMachine, LinksKey); },
               ListNotFound, RemoveListError);
    RebuildButtons(-1);
}

void TLinksBar::RebuildButtons(int imageIndex)
{
    // Deleting an action removes its button from the bar.
    const QList<QAction*> old = m_group->actions();
    // The list is a copy because each deleted action takes itself out of the group.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        delete *it;
    // LoadLinks returns without touching the list when the application key cannot be opened, so
    // old links must be cleared here or they would get buttons again.
    m_links.clear();
    LoadLinks(&m_links);
    for (const Link& link : std::as_const(m_links)) {
        setShown(true);
        addButton(link, imageIndex);
    }
}

void TLinksBar::LoadLinks(QList<Link>* list)
{
    const KeyStoreStatus opened = m_keys.openKey(Root::LocalMachine, ApplicationKey);
    if (!opened.isOk()) {
        // No key means no links were ever stored; a store that cannot be
        // read at all is a failure the user must see.
        if (!opened.isNotFound())
            showError(ReadError);
        return;
    }
    list->clear();
    QList<KeyStore::Value> values;
    const KeyStoreStatus read = m_keys.values(Root::LocalMachine, LinksKey, &values);
    // A missing Links key counts as an empty list, not as a failure.
    bool failed = !read.isOk() && !read.isNotFound();
    for (const KeyStore::Value& value : std::as_const(values)) {
        const QString* address = std::get_if<QString>(&value.data);
        if (!address) {
            // Links read before this value stay in the list and still get their buttons.
            failed = true;
            break;
        }
        if (!address->isEmpty())
            list->append(Link{value.name, *address});
    }
    if (list->isEmpty())
        hide();
    if (failed)
        showError(ReadError);
}

void TLinksBar::LinkClick(QAction* sender)
{
    // Only actions made by addButton belong to the group; null and others are ignored.
    if (!sender || sender->actionGroup() != m_group)
        return;
    const QString address = sender->data().toString();
    if (AutoNavigate && WebBrowser) {
        if (BrowserView* view = WebBrowser()) {
            const QString error = view->Navigate(address);
            if (!error.isEmpty())
                showError(error);
        }
    }
    // The address is reported even when navigation failed or no view was there.
    if (StatusBar)
        StatusBar(address);
}

QList<QToolButton*> TLinksBar::buttons() const
{
    QList<QToolButton*> result;
    for (QAction* action : m_group->actions())
        if (auto* button = qobject_cast<QToolButton*>(widgetForAction(action)))
            result.append(button);
    return result;
}

QString TLinksBar::captionFor(const QString& name, int maxLength)
{
    if (name.size() <= maxLength)
        return name;
    // With a limit of 15, a name of 20 code units keeps 15 and becomes 18 with the dots; if unit
    // 15 is a high surrogate, only 14 are kept. A negative limit counts as 0.
    qsizetype length = qMax(maxLength, 0);
    // Never keep half of a character that takes two code units.
    if (length > 0 && name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length) + QStringLiteral("...");
}

void TLinksBar::contextMenuEvent(QContextMenuEvent* event)
{
    if (PopupMenu)
        PopupMenu->popup(event->globalPos());
    // Accepting, even without a menu, keeps the event from going on to the parent widget.
    event->accept();
}

void TLinksBar::addButton(const Link& link, int imageIndex)
{
    // A group given as parent takes the new action in by itself.
    auto* action = new QAction(m_group);
    action->setCheckable(true);
    // The cut comes before the doubling of "&", so the limit counts the title's own characters and
    // no pair is split.
    action->setText(buttonText(captionFor(link.name, MaxCaptionLength)));
    // Tool buttons show the icon text, and Qt's default one would lose the "..." of a cut title.
    action->setIconText(action->text());
    action->setToolTip(link.address);
    action->setData(link.address);
    const bool withImage = ShowImages && imageIndex >= 0;
    if (withImage)
        action->setIcon(LinkImage);
    connect(action, &QAction::triggered, this, [this, action] { LinkClick(action); });
    addAction(action);
    if (QWidget* button = widgetForAction(action)) {
        button->setFixedHeight(withImage ? 26 : 16);
        button->setVisible(true);
    }
}

void TLinksBar::removeFrom(const QString& key, const std::function<KeyStoreStatus()>& remove,
                           const QString& notFound, const QString& failed)
{
    const KeyStoreStatus opened = m_keys.openKey(Root::LocalMachine, key);
    if (opened.isNotFound())
        return;
    // A store that cannot be opened at all has failed too: say so.
    const KeyStoreStatus removed = opened.isOk() ? remove() : opened;
    if (removed.isNotFound())
        showError(notFound);
    else if (!removed.isOk())
        showError(failed);
}

void TLinksBar::showError(const QString& text)
{
    m_dialogs.message(window(), text, Dialogs::Icon::Error);
}
