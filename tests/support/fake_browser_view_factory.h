#pragma once

#include <QList>
#include <QPointer>

#include "platform/browser_view_factory.h"
#include "support/fake_browser_view.h"

// Makes FakeBrowserViews and keeps them in the order made (null once a view
// has been destroyed).
class FakeBrowserViewFactory : public BrowserViewFactory {
public:
    BrowserView* createView(QWidget* parent) override;

    QList<QPointer<FakeBrowserView>> views() const;
    // The view made last; null when none was made or it is gone.
    FakeBrowserView* last() const;

private:
    QList<QPointer<FakeBrowserView>> views_;
};
