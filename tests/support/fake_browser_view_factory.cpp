#include "support/fake_browser_view_factory.h"

BrowserView* FakeBrowserViewFactory::createView(QWidget* parent)
{
    auto* view = new FakeBrowserView(parent);
    views_.append(view);
    return view;
}

QList<QPointer<FakeBrowserView>> FakeBrowserViewFactory::views() const
{
    return views_;
}

FakeBrowserView* FakeBrowserViewFactory::last() const
{
    return views_.isEmpty() ? nullptr : views_.last().data();
}
