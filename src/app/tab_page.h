#pragma once

#include <QPointer>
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

    // The caption of a page that waits for an address.
    static inline const QString NewTabCaption = QStringLiteral("Новая вкладка");

    BrowserView* Browser = nullptr;
    bool CanGoBack = false;
    bool CanGoForward = false;

    // A page opened for a new-window request, until it shows its first
    // document: when the request turns out to be a file download, the page
    // has nothing to show and goes again, and the download keeps the
    // address of the page it came from.
    bool AwaitingFirstDocument = false;
    QPointer<TTabSheetEx> Opener;
    QString OpenerAddress;

    QString caption() const { return m_caption; }
    // The tab text; shown literally ("&" is not a mnemonic).
    void setCaption(const QString& caption);
    // Places the view on the page, filling it.
    void setBrowser(BrowserView* view);

private:
    QTabWidget* m_owner;
    QString m_caption;
};
