#pragma once

#include <QString>
#include <QWidget>

class BrowserView;
class QTabWidget;

// A page of the main window's tab control; owns one browser view filling it
// and the view's last reported Back and Forward state.
class TTabSheetEx : public QWidget {
    Q_OBJECT
public:
    explicit TTabSheetEx(QTabWidget* owner);

    BrowserView* Browser = nullptr;
    bool CanGoBack = false;
    bool CanGoForward = false;

    QString caption() const { return m_caption; }
    // The tab text; shown literally ("&" is not a mnemonic).
    void setCaption(const QString& caption);
    // Places the view on the page, filling it.
    void setBrowser(BrowserView* view);

private:
    QTabWidget* m_owner;
    QString m_caption;
};
