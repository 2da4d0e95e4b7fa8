/*
 * Ties a page to its tab control, keeping the caption and handing the view to a layout without
 * margins.
 */
#include "app/tab_page.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/engine/browser_view.h"

TTabSheetEx::TTabSheetEx(QTabWidget* owner) : QWidget(owner), m_owner(owner)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void TTabSheetEx::setCaption(const QString& caption)
{
    m_caption = caption;
    const int index = m_owner->indexOf(this);
    // The index is -1 until the page is added to the control; then only the caption is stored.
    if (index >= 0) {
        QString shown = caption;
        // Only the copy is doubled, so "A&B" stays "A&B" in caption().
        m_owner->setTabText(index, shown.replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
}

void TTabSheetEx::setBrowser(BrowserView* view)
{
    Browser = view;
    layout()->addWidget(view);
}
