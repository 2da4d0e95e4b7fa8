#pragma once

#include <functional>

#include <QIcon>
#include <QList>
#include <QToolBar>

#include "platform/storage/key_store_status.h"

class BrowserView;
class Dialogs;
class KeyStore;
class QActionGroup;
class QMenu;
class QToolButton;

// The links bar: one check-style button per bookmark stored in the key
// store, as string values of HKEY_LOCAL_MACHINE\SOFTWARE\Veltrane\Links
// (value name: the page's title, data: its address). Names match without
// regard to case; the buttons follow the store's enumeration order. Every
// change re-reads the whole store and makes the buttons afresh; failures are
// shown in message boxes through `Dialogs` and leave the bar as the store
// says. The key store and the dialogs must outlive the bar.
class TLinksBar : public QToolBar {
    Q_OBJECT
public:
    struct Link {
        QString name;
        QString address;
    };

    static const QString ApplicationKey;  // SOFTWARE\Veltrane
    static const QString LinksKey;        // SOFTWARE\Veltrane\Links

    TLinksBar(KeyStore& keys, Dialogs& dialogs, QWidget* parent);

    // Link clicks navigate the view that WebBrowser hands out at the click
    // (none when it is unset or gives null).
    bool AutoNavigate = true;
    int MaxCaptionLength = 15;
    bool ShowImages = true;
    std::function<BrowserView*()> WebBrowser;
    // Receives the clicked link's address; the main window puts it into
    // the status bar's simple text.
    std::function<void(const QString&)> StatusBar;
    // Opened by a right click on the bar.
    QMenu* PopupMenu = nullptr;
    // The one image of the link buttons (image index 0).
    QIcon LinkImage;

    bool Shown() const { return m_shown; }
    // Makes the bar visible, then sets the visibility to `shown` when it
    // differs from the stored value, then stores it.
    void setShown(bool shown);

    // Reads the store once the owner has set the properties: RebuildButtons(0).
    void Loaded();

    // Stores the link and rebuilds the bar. A link that cannot be stored
    // shows "Error while adding the site to the registry!".
    void AddLink(const QString& name, const QString& address);
    // Deletes the link of that name (any case) and rebuilds the bar.
    void RemoveLink(const QString& name);
    // After the user confirms, deletes every link and rebuilds the bar.
    void ClearLinks();
    // Re-reads the store and makes the buttons afresh; buttons show the
    // image when ShowImages is set and `imageIndex` is 0 or more.
    void RebuildButtons(int imageIndex);
    // Fills `list` with the stored links, in enumeration order. Hides the bar
    // when none is stored; a value that is not a string ends the reading
    // with "Error while reading the links from the registry!".
    void LoadLinks(QList<Link>* list);
    // Navigates to the button's address and shows it in the status bar.
    void LinkClick(QAction* sender);

    // The links the buttons show, in their order, and the buttons.
    const QList<Link>& links() const { return m_links; }
    QList<QToolButton*> buttons() const;
    // `name` cut to `maxLength` characters followed by "..." when longer.
    static QString captionFor(const QString& name, int maxLength);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void addButton(const Link& link, int imageIndex);
    // Runs `remove` when `key` exists: a missing key says nothing, a missing
    // item (`remove` gives NotFound) says `notFound`, any other failure `failed`.
    void removeFrom(const QString& key, const std::function<KeyStoreStatus()>& remove, const QString& notFound,
                    const QString& failed);
    void showError(const QString& text);

    KeyStore& m_keys;
    Dialogs& m_dialogs;
    bool m_shown = true;
    QList<Link> m_links;
    QActionGroup* m_group;
};
