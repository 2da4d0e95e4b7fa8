// The main window as the settings dialog's rules change it: the navigation
// bar's items and the progress bar.
#include <QAction>

#include "app/main_window.h"
#include "app/progress_cyl.h"

void TForm1::setBarItemVisible(BarItem item, bool visible)
{
    // Stays null for a value without a case and is then dereferenced below, so a new BarItem needs
    // its case here.
    QAction* action = nullptr;
    switch (item) {
    case BarItem::Back: action = TBBack; break;
    case BarItem::Stop: action = TBStop; break;
    case BarItem::Refresh: action = TBRefresh; break;
    case BarItem::Forward: action = TBForward; break;
    case BarItem::Home: action = TBHome; break;
    case BarItem::Go: action = TBGo; break;
    case BarItem::Search: action = TBSearch; break;
    case BarItem::Separator: action = Sep1; break;
    case BarItem::ProgressPanel: action = PanelProgressItem; break;
    case BarItem::SearchPanel: action = PanelsearchItem; break;
    }
    action->setVisible(visible);
}

void TForm1::setProgressTextShown(bool shown)
{
    // Hides the text only; the position goes on being updated.
    ProgressBar1->setShowText(shown);
}

void TForm1::setProgressWidths(int panelWidth, int barWidth)
{
    // The panel's width is pinned as both minimum and maximum, while the bar inside is resized
    // with its height kept. The two widths are independent: the caller chooses a pair that fits.
    PanelProgress->setFixedWidth(panelWidth);
    ProgressBar1->resize(barWidth, ProgressBar1->height());
}
