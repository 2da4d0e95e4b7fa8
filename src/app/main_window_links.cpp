// The main window's links bar: its set-up and the three bookmark commands.
#include <QMenu>

#include "app/main_window.h"
#include "app/status_panels.h"
#include "bookmarks/links_bar.h"
#include "platform/engine/browser_view.h"

void TForm1::setUpLinksBar()
{
    LinksBar1->StatusBar = [this](const QString& address) { StatusBar1->setSimpleText(address); };
    // The bar follows the active page: a link opens in the page shown.
    LinksBar1->WebBrowser = [this] { return activeView(); };

    PopupMenu2 = new QMenu(this);
    // The same pictures as the items of the menu "Закладки".
    AddCurrentSiteToTheLinksList1 = PopupMenu2->addAction(AddL->icon(), QStringLiteral("Добавить сайт в закладки"));
    RemoveTheCurrentSiteFromTheLinksList1 = PopupMenu2->addAction(DelL->icon(), QStringLiteral("Удалить сайт из закладок"));
    PopupMenu2->addSeparator();
    ClearTheLinksList1 = PopupMenu2->addAction(QStringLiteral("Очистить список"));
    connect(AddCurrentSiteToTheLinksList1, &QAction::triggered, this, &TForm1::AddLClick);
    connect(RemoveTheCurrentSiteFromTheLinksList1, &QAction::triggered, this, &TForm1::DelLClick);
    connect(ClearTheLinksList1, &QAction::triggered, this, &TForm1::ClearLClick);
    LinksBar1->PopupMenu = PopupMenu2;

    LinksBar1->Loaded();
}

void TForm1::AddLClick()
{
    BrowserView* view = activeView();
    // A page that has no address yet (an empty tab) gives nothing to keep.
    if (!view || view->LocationURL().isEmpty())
        return;
    LinksBar1->AddLink(view->LocationName(), view->LocationURL());
    // Checked after a stored link; a failed addition leaves the bar, and so
    // the mark, as the store says.
    N45->setChecked(!LinksBar1->isHidden());
}

void TForm1::DelLClick()
{
    if (BrowserView* view = activeView())
        LinksBar1->RemoveLink(view->LocationName());
}

void TForm1::ClearLClick()
{
    LinksBar1->ClearLinks();
    N45->setChecked(false);
}
