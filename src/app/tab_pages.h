#pragma once

#include <QObject>
#include <QString>

class BrowserView;
class BrowserViewFactory;
class QTabWidget;
class TTabSheetEx;

// The pages of the main window's tab control: owns them and their views and
// says when one is added, navigated, closed or chosen by the user, so the
// window and what keeps the open pages can follow them. The tab control and
// the factory must outlive it.
class TabPages : public QObject {
    Q_OBJECT
public:
    TabPages(QTabWidget* control, BrowserViewFactory& views, QObject* parent);

    int count() const;
    TTabSheetEx* page(int index) const;
    int indexOf(TTabSheetEx* page) const;
    // Null when no page is open.
    TTabSheetEx* active() const;
    TTabSheetEx* pageOf(BrowserView* view) const;

    // A new last page with its own initialised view, made the active one.
    TTabSheetEx* add(const QString& caption);
    // Takes the page off the tab control and deletes it; the following page,
    // or the first, becomes the active one.
    void remove(TTabSheetEx* page);
    void setActive(TTabSheetEx* page);

signals:
    void added(TTabSheetEx* page);
    // The page's view completed a navigation or changed its title.
    void navigated(TTabSheetEx* page);
    // The page is off the control and about to be deleted.
    void closed(TTabSheetEx* page);
    // The user chose another page on the tab control (not a change made here).
    void activated(TTabSheetEx* page);

private:
    QTabWidget* m_control;
    BrowserViewFactory& m_views;
    bool m_switching = false;
};
