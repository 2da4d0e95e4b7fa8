#pragma once

class BrowserView;
class QWidget;

// Makes browser views; all views of one factory share one engine profile.
class BrowserViewFactory {
public:
    virtual ~BrowserViewFactory() = default;
    // The view is owned by `parent` (Qt ownership).
    virtual BrowserView* createView(QWidget* parent) = 0;
};
