#pragma once

#include <QHash>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "downloads/auto_resume.h"
#include "downloads/open_rule.h"
#include "platform/net/moniker.h"
#include "platform/net/result_codes.h"

class QCheckBox;
class QIODevice;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBSCB;
class TIEDownload;
struct Platform;

// The download manager window "Загрузки": owns the one download component,
// asks through a request dialog what to do with each file, shows one row per
// file name and an overall progress bar, opens finished files that the user
// chose to open, and cancels running downloads when it is closed. A row is
// found again by the name it was made with and shows the file its download
// writes (the name chosen in the save dialog, or the next free one).
//
// Closing (its button, the close box) hides it; it closes by itself after a
// completion only when "Закрыть окно загрузок при окончании загрузки" is
// checked, no download runs any more and no row shows a download that the
// user accepted and that failed: its error text stays in sight. It closes
// too when a request dialog is answered "Закрыть" (or Esc) while no other
// download runs.
//
// A download that fails by a transient fault with its partial kept is
// continued by itself (AutoResume), up to AutoResumeTries times: its row
// says when, counts as running meanwhile, and "Отменить" stops the wait.
// The completion work (cue, desktop notice, AllDone, closing) waits for the
// last attempt.
//
// Its row menus choose how many connections a download may use (keys.db,
// HKEY_CURRENT_USER\SOFTWARE\Veltrane\Downloads, "Connections"; 4 when
// none is kept).
//
// Shown with an empty list, it first lists the downloads that were left
// unfinished (also in an earlier run, or by veltrane-get), "Прервано", with
// the size of their partial; their menu continues one where it stopped or
// removes it from the list (the partial file stays).
class TDownloadForm : public QWidget {
    Q_OBJECT
public:
    // `applicationFolder` holds the default "Downloads" folder; `playCue`
    // plays a sound cue by file name (the main window's rule). The platform
    // must outlive the window.
    TDownloadForm(Platform& platform, const QString& applicationFolder,
                  std::function<void(const QString&)> playCue);
    ~TDownloadForm() override;

    // A browser view handed a file download over: shows or raises the window
    // and starts the download with the page's session. A download that the
    // URL service refuses at once (offline, say) gets no row: its text is
    // shown in a message box.
    void TakeOverDownload(const Moniker& moniker);

    // Component events.
    void IEDownloadBinding(TBSCB* Sender, bool& Cancel);
    void IEDownloadProgress(TBSCB* Sender, quint64 ulProgress, quint64 ulProgressMax, quint32 ulStatusCode,
                            const QString& szStatusText, const QString& Downloaded, const QString& ElapsedTime,
                            const QString& Speed, const QString& RemainingTime, const QString& Status);
    [[nodiscard]] HResult IEDownloadBeginningTransaction(TBSCB* Sender, const QString& szURL, const QString& szHeaders,
                                                         quint32 dwReserved, QString& szAdditionalHeaders);
    void IEDownloadComplete(TBSCB* Sender, QIODevice* Stream, HResult Result);

    void btnCancelClick();
    // The context menu of a row: `mousePos` in the list's viewport, or
    // (-1, -1) when asked from the keyboard (the selected row then).
    void lvDownloadsContextPopup(const QPoint& mousePos, bool& Handled);
    void miCancelClick();
    void miOpenClick();
    void miShowInFolderClick();
    // The menu of an unfinished download's row.
    void miContinueClick();
    void miRemoveClick();
    // The connections of later downloads, kept in the key store.
    void miConnectionsClick(int connections);

    // The first row made with the caption `name` (what it shows may have
    // changed since to the file actually written), compared exactly; -1 if
    // none.
    static int FindItemByCaption(const QTreeWidget* items, const QString& name);
    // The folder for files that are opened when done: a folder of this user
    // alone (mode 0700) in the temporary folder, ending in "/". Empty when
    // no such folder can be made.
    QString GetTempDir();
    // Opens the finished file with the desktop's handler, unless it is a
    // program; a failure is shown in a message box with the system's reason.
    void OpenDownloadedFile(TBSCB* binding);

    // The binding a row shows; null after Cancel or for no such row.
    TBSCB* rowBinding(int row) const;
    // The partial file an unfinished download's row shows; empty for others.
    QString rowPartial(int row) const;
    // The folder last chosen in a save dialog; empty before the first Save.
    QString& saveFolder() { return m_saveFolder; }

    TIEDownload* IEDownload = nullptr;
    QTreeWidget* lvDownloads = nullptr;
    QMenu* pmDownloadItem = nullptr;
    int pmDownloadItemTag = -1;
    QAction* miCancel = nullptr;
    QAction* miOpen = nullptr;
    QAction* miShowInFolder = nullptr;
    QMenu* pmUnfinishedItem = nullptr;
    QAction* miContinue = nullptr;
    QAction* miRemove = nullptr;
    // In both row menus: how many connections one download may use.
    QMenu* miConnections = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btnCancel = nullptr;
    QCheckBox* chkAutoClose = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    bool AllDone = false;
    // How often a download that failed by a transient fault is continued by
    // itself; 0 for never.
    int AutoResumeTries = AutoResume::DefaultTries;
    OpenRule openRule;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void configureComponent();
    // The number of connections the key store keeps; the default when none.
    int StoredConnections() const;
    void FormCreate();
    void FormClose();
    void popUp(int row, const QPoint& globalPos);
    void notifyEnd(TBSCB* binding);
    // A click on the notification of the download that wrote `path`.
    void showEnded(const QString& path);
    // The desktop shows the file in its folder; a failure is shown.
    void showFileInFolder(const QString& path);
    // Whether a download other than `binding` still runs.
    bool otherDownloadRuns(const TBSCB* binding) const;
    void setRowText(int row, int column, const QString& text);
    // A row shows an accepted download that ended in failure.
    bool ShowsAFailure() const;
    // A new last row; its index.
    int appendRow(const QString& caption, quint64 size, double percent);
    void ShowUnfinished();
    // The completion work for a download that ended for good.
    void CompleteDownload(TBSCB* binding, HResult result);
    // Sets the binding's row waiting to continue it by itself, when its end
    // allows that; false otherwise.
    bool ScheduleRetry(TBSCB* binding, HResult result);
    // One second of a row's wait passed.
    void RetryTick(const QTimer* timer);
    // Whether the row waits to continue its download by itself.
    bool RetryPending(int row) const;
    // Continues the unfinished download of the row from its partial.
    void ContinueRow(int row);
    bool IsRunning(const QString& path) const;
    // A download continued from its row goes on there, without a question.
    void ContinueBinding(TBSCB* binding, const QString& partial);
    // The folder a save dialog starts in, ending in "/".
    QString SaveDialogFolder() const;

    // What a row shows: a download (its binding, null after Cancel) or an
    // unfinished one of before (its partial file).
    struct Row {
        TBSCB* binding = nullptr;
        QString partial;
        int retries = 0;                 // the download's automatic continuations so far
        std::unique_ptr<QTimer> retry;   // ticks each second while a continuation waits
        qint64 retryWait = 0;            // the seconds still to wait
        HResult retryResult = S_OK;      // how the attempt that waits for it ended
    };

    Platform& m_platform;
    std::function<void(const QString&)> m_playCue;
    std::unique_ptr<TIEDownload> m_component;
    std::vector<Row> m_rows;                     // by index
    QHash<const TBSCB*, QString> m_continued;    // the partial each continued download goes on with
    // How the page asked for each handed-over download.
    struct PageHeaders {
        QString userAgent;
        QString acceptLanguage;
    };
    QHash<const TBSCB*, PageHeaders> m_pageHeaders;
    QSet<const TBSCB*> m_accepted;               // the downloads answered with Open or Save
    QString m_saveFolder;                        // the folder last chosen in a save dialog
    QString m_openFolder;                        // the private folder made for opened files
    QTimer m_barPaint;                           // runs while ProgressBar1 waits for its next paint
    bool m_starting = false;                     // within StartDownload of a hand-over
    HResult m_refusal = S_OK;                    // how the service refused that start, if it did
};
