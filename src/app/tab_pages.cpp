#include "app/tab_pages.h"

#include <QTabWidget>

#include "app/tab_page.h"
#include "platform/engine/browser_view.h"
#include "platform/engine/browser_view_factory.h"

TabPages::TabPages(QTabWidget* control, BrowserViewFactory& views, QObject* parent)
    : QObject(parent), m_control(control), m_views(views)
{
    connect(m_control, &QTabWidget::currentChanged, this, [this] {
        if (!m_switching && active())
            emit activated(active());
    });
}

int TabPages::count() const
{
    return m_control->count();
}

TTabSheetEx* TabPages::page(int index) const
{
    return qobject_cast<TTabSheetEx*>(m_control->widget(index));
}

int TabPages::indexOf(TTabSheetEx* page) const
{
    return m_control->indexOf(page);
}

TTabSheetEx* TabPages::active() const
{
    return qobject_cast<TTabSheetEx*>(m_control->currentWidget());
}

TTabSheetEx* TabPages::pageOf(BrowserView* view) const
{
    for (int i = 0; i < count(); ++i)
        if (page(i)->Browser == view)
            return page(i);
    return nullptr;
}

void TabPages::setActive(TTabSheetEx* page)
{
    m_switching = true;
    m_control->setCurrentWidget(page);
    m_switching = false;
}

TTabSheetEx* TabPages::add(const QString& caption)
{
    auto* page = new TTabSheetEx(m_control);
    m_switching = true;
    m_control->addTab(page, QString());
    m_switching = false;
    BrowserView* view = m_views.createView(page);
    page->setCaption(caption);
    page->setBrowser(view);
    setActive(page);
    view->initialise();
    view->setUserInterfaceOptions(view->userInterfaceOptions() | BrowserView::ForceOpenNewWindow);
    view->setUserInterfaceOptions(view->userInterfaceOptions() | BrowserView::EnableThemes);
    view->setUserInterfaceOptions(view->userInterfaceOptions() | BrowserView::EnableWindowedControls);
    const auto changed = [this, page] { emit navigated(page); };
    connect(view, &BrowserView::NavigateComplete2, this, changed);
    connect(view, &BrowserView::TitleChange, this, changed);
    emit added(page);
    return page;
}

void TabPages::remove(TTabSheetEx* closing)
{
    const int index = m_control->indexOf(closing);
    m_switching = true;
    m_control->removeTab(index);
    emit closed(closing);
    delete closing;
    if (count() > 0)
        m_control->setCurrentIndex(index < count() ? index : 0);
    m_switching = false;
}
