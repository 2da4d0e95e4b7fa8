#pragma once

class BrowserView;

// The main window as the settings dialog's rules see it: the items of its
// navigation bar, its progress bar and its active view. The main window
// implements it and outlives the dialog.
class OptionsHost {
public:
    virtual ~OptionsHost() = default;

    // The navigation bar's items that a setting shows or hides.
    enum class BarItem { Back, Stop, Refresh, Forward, Home, Go, Search, Separator, ProgressPanel, SearchPanel };

    virtual void setBarItemVisible(BarItem item, bool visible) = 0;
    virtual void setProgressTextShown(bool shown) = 0;
    virtual void setProgressWidths(int panelWidth, int barWidth) = 0;
    // The view of the active page; null when no page is open.
    virtual BrowserView* activeView() const = 0;
};
