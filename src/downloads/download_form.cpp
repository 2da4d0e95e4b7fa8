#include "downloads/download_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QActionGroup>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "downloads/binding.h"
#include "downloads/download_component.h"
#include "downloads/download_request.h"
#include "downloads/download_texts.h"
#include "downloads/paced_tree_widget.h"
#include "downloads/target_claim.h"
#include "platform/desktop/dialogs.h"
#include "platform/desktop/notifications.h"
#include "platform/desktop/private_folder.h"
#include "platform/desktop/screen_centre.h"
#include "platform/desktop/shell.h"
#include "platform/engine/browser_view_factory.h"
#include "platform/net/bind_context.h"
#include "platform/net/bind_status_callback.h"
#include "platform/platform.h"
#include "platform/storage/key_store.h"
#include "platform/storage/unfinished_downloads.h"

namespace {

// The order is that of the header labels and of the widths in createControls. Where a parameter is
// named Speed or Status, the column has to be written as Column::Speed or Column::Status.
enum Column { File, Status, Size, Progress, Speed, Elapsed, Bar, ColumnCount };

constexpr int RepaintIntervalMs = 100;
// A file that the server gives in ranges comes over this many connections,
// unless the user chose another number of ConnectionChoices.
constexpr int DefaultConnections = 4;
constexpr int ConnectionChoices[] = {1, 2, 4, 8, 16};
const QString DownloadsKey = QStringLiteral("SOFTWARE\\Veltrane\\Downloads");
const QString ConnectionsValue = QStringLiteral("Connections");

// The name a row was made with, by which it is found again.
constexpr int MadeWithRole = Qt::UserRole;

// "0.0 %" with the user's decimal separator.
QString percentText(double percent)
{
    return QLocale().toString(percent, 'f', 1) + QStringLiteral(" %");
}

} // namespace

TDownloadForm::TDownloadForm(Platform& platform, const QString& applicationFolder,
                             std::function<void(const QString&)> playCue)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_platform(platform), m_playCue(std::move(playCue)),
      m_component(std::make_unique<TIEDownload>(platform.handOver, platform.files, platform.unfinished,
                                                platform.clock, applicationFolder))
{
    IEDownload = m_component.get();
    setWindowTitle(QStringLiteral("Загрузки"));
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPixelSize(11);
    setFont(formFont);
    // Its designed size is the smallest; maximised, the list takes the room.
    resize(666, 258);
    setMinimumSize(666, 258);
    createControls();
    configureComponent();
    FormCreate();
}

TDownloadForm::~TDownloadForm()
{
    // The bindings go first: none of them reports to this window any more.
    IEDownload = nullptr;
    m_component.reset();
}

void TDownloadForm::createControls()
{
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(57);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setGeometry(8, 6, 649, 17);
    ProgressBar1->setTextVisible(false);
    chkAutoClose = new QCheckBox(QStringLiteral("Закрыть окно загрузок при окончании загрузки"), Panel1);
    chkAutoClose->setGeometry(8, 32, 369, 17);
    chkAutoClose->setChecked(true);
    btnCancel = new QPushButton(Panel1);
    btnCancel->setGeometry(560, 29, 91, 22);
    connect(btnCancel, &QPushButton::clicked, this, &TDownloadForm::btnCancelClick);
    // The bar paints itself at every value that moves it (QProgressBar
    // repaints at once): between two paints its updates stay off.
    m_barPaint.setSingleShot(true);
    m_barPaint.setInterval(RepaintIntervalMs);
    connect(&m_barPaint, &QTimer::timeout, ProgressBar1, [this] { ProgressBar1->setUpdatesEnabled(true); });

    // Many downloads report hundreds of times a second: their rows and the
    // bar are painted at most every 100 ms.
    lvDownloads = new PacedTreeWidget(this, RepaintIntervalMs);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lvDownloads);
    layout->addWidget(Panel1);
    lvDownloads->setRootIsDecorated(false);
    lvDownloads->setItemsExpandable(false);
    lvDownloads->setUniformRowHeights(true);
    lvDownloads->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDownloads->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDownloads->setColumnCount(ColumnCount);
    lvDownloads->setHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Статус"), QStringLiteral("Размер"),
                                  QStringLiteral("Прогресс"), QStringLiteral("Скорость"), QStringLiteral("Прошло"),
                                  QStringLiteral("Шкала прогресса")});
    const int widths[ColumnCount] = {155, 130, 55, 65, 70, 80, 105};
    for (int column = 0; column < ColumnCount; ++column)
        lvDownloads->setColumnWidth(column, widths[column]);
    for (int column : {Size, Progress, Speed})
        lvDownloads->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    lvDownloads->header()->setStretchLastSection(false);
    // The context menu is this window's own, for the keyboard and the mouse.
    lvDownloads->setContextMenuPolicy(Qt::DefaultContextMenu);
    lvDownloads->installEventFilter(this);
    lvDownloads->viewport()->installEventFilter(this);

    pmDownloadItem = new QMenu(this);
    miCancel = pmDownloadItem->addAction(QStringLiteral("Отменить"));
    miOpen = pmDownloadItem->addAction(QStringLiteral("Открыть"));
    miShowInFolder = pmDownloadItem->addAction(QStringLiteral("Показать в папке"));
    miOpen->setEnabled(false);
    miShowInFolder->setEnabled(false);
    connect(miCancel, &QAction::triggered, this, &TDownloadForm::miCancelClick);
    connect(miOpen, &QAction::triggered, this, &TDownloadForm::miOpenClick);
    connect(miShowInFolder, &QAction::triggered, this, &TDownloadForm::miShowInFolderClick);

    pmUnfinishedItem = new QMenu(this);
    miContinue = pmUnfinishedItem->addAction(QStringLiteral("Продолжить"));
    miRemove = pmUnfinishedItem->addAction(QStringLiteral("Удалить из списка"));
    connect(miContinue, &QAction::triggered, this, &TDownloadForm::miContinueClick);
    connect(miRemove, &QAction::triggered, this, &TDownloadForm::miRemoveClick);

    miConnections = new QMenu(QStringLiteral("Соединений на файл"), this);
    auto* connectionGroup = new QActionGroup(miConnections);
    for (const int count : ConnectionChoices) {
        QAction* choice = miConnections->addAction(QString::number(count));
        choice->setCheckable(true);
        choice->setData(count);
        connectionGroup->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, count] { miConnectionsClick(count); });
    }
    pmDownloadItem->addSeparator();
    pmDownloadItem->addMenu(miConnections);
    pmUnfinishedItem->addSeparator();
    pmUnfinishedItem->addMenu(miConnections);
}

void TDownloadForm::configureComponent()
{
    IEDownload->DownloadMethod = TDownloadMethod::dlFile;
    IEDownload->TimeOut = 0;
    IEDownload->Connections = StoredConnections();
    for (QAction* choice : miConnections->actions())
        choice->setChecked(choice->data().toInt() == IEDownload->Connections);
    IEDownload->setDefaultProtocol(QStringLiteral("http://"));
    IEDownload->setOptions({TBindInfoOption::Asynchronous, TBindInfoOption::AsyncStorage,
                            TBindInfoOption::GetNewestVersion, TBindInfoOption::NoWriteCache,
                            TBindInfoOption::PullData, TBindInfoOption::Pragma_No_Cache});
    IEDownload->UrlEncode = {};
    IEDownload->Security.InheritHandle = false;
    IEDownload->Range = TRange{0, 0};
    IEDownload->setAdditionalHeader({QStringLiteral("Content-Type: application/x-www-form-urlencoded")});
    IEDownload->OnBinding = [this](TBSCB* sender, bool& cancel) { IEDownloadBinding(sender, cancel); };
    IEDownload->OnProgress = [this](TBSCB* sender, quint64 progress, quint64 progressMax, quint32 code,
                                    const QString& statusText, const QString& downloaded, const QString& elapsed,
                                    const QString& speed, const QString& remaining, const QString& status) {
        IEDownloadProgress(sender, progress, progressMax, code, statusText, downloaded, elapsed, speed, remaining,
                           status);
    };
    IEDownload->OnBeginningTransaction = [this](TBSCB* sender, const QString& url, const QString& headers,
                                                quint32 reserved, QString& additional) {
        return IEDownloadBeginningTransaction(sender, url, headers, reserved, additional);
    };
    IEDownload->OnComplete = [this](TBSCB* sender, QIODevice* stream, HResult result) {
        IEDownloadComplete(sender, stream, result);
    };
}

int TDownloadForm::StoredConnections() const
{
    KeyStore::Data data;
    if (!m_platform.keys.readValue(KeyStore::Root::CurrentUser, DownloadsKey, ConnectionsValue, &data).isOk()
        || !std::holds_alternative<quint32>(data))
        return DefaultConnections;
    const quint32 stored = std::get<quint32>(data);
    return stored >= 1 && stored <= 16 ? int(stored) : DefaultConnections;
}

void TDownloadForm::miConnectionsClick(int connections)
{
    const KeyStoreStatus written = m_platform.keys.writeValue(KeyStore::Root::CurrentUser, DownloadsKey,
                                                              ConnectionsValue, quint32(connections));
    if (!written.isOk()) {
        // The running choice stays as it was.
        for (QAction* choice : miConnections->actions())
            choice->setChecked(choice->data().toInt() == IEDownload->Connections);
        m_platform.dialogs.message(this, QStringLiteral("Не удалось сохранить число соединений: %1").arg(written.message()),
                                   Dialogs::Icon::Error);
        return;
    }
    IEDownload->Connections = connections;
}

void TDownloadForm::FormCreate()
{
    AllDone = false;
    btnCancel->setText(QStringLiteral("Отменить все"));
}

// Starts a download handed over by a page. The window is shown first, since showing an empty list
// fills it with the unfinished downloads, and a new row then goes below them.
void TDownloadForm::TakeOverDownload(const Moniker& moniker)
{
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
    // The download takes its name where the save dialog will start, before
    // the request dialog shows it.
    IEDownload->DownloadDir = SaveDialogFolder();
    // StartDownload returns nothing, so a longer running list is the sign that a binding was
    // added. Its page headers have to be stored before IEDownloadBeginningTransaction looks them
    // up; a lookup that comes too early finds none and leaves the request as it is.
    const qsizetype running = IEDownload->RunningBindings().size();
    m_refusal = S_OK;
    m_starting = true;
    IEDownload->StartDownload(moniker, std::make_shared<BindContext>());
    m_starting = false;
    if (Failed(m_refusal)) {
        m_platform.dialogs.message(this, ErrorText(m_refusal), Dialogs::Icon::Error);
        return;
    }
    // The new binding is the last running one, unless it ended at once.
    if (IEDownload->RunningBindings().size() > running)
        m_pageHeaders.insert(IEDownload->RunningBindings().constLast(), {moniker.userAgent, moniker.acceptLanguage});
}

void TDownloadForm::IEDownloadBinding(TBSCB* Sender, bool& Cancel)
{
    if (const QString partial = m_continued.take(Sender); !partial.isEmpty()) {
        ContinueBinding(Sender, partial);
        return;
    }
    int row = FindItemByCaption(lvDownloads, Sender->FileName);
    if (row < 0)
        row = appendRow(Sender->FileName, Sender->FileSize, 0);
    else
        setRowText(row, Status, QStringLiteral("Продолжение..."));
    // A reused row starts afresh: what it showed before is over.
    m_rows[size_t(row)] = Row();
    m_rows[size_t(row)].binding = Sender;
    Sender->ItemIndex = row;

    TDownloadRequest request(m_platform.shell, m_platform.dialogs, openRule, m_saveFolder, this);
    if (!openRule.OpenDenyList.contains(QStringLiteral("msi"), Qt::CaseInsensitive))
        openRule.OpenDenyList.append(QStringLiteral("msi"));
    request.FillFromBinding(Sender);
    const int answer = request.exec();
    // Only Open and Save accept: a dialog ended otherwise (the application
    // quitting its loops) refuses, as Close does.
    if (answer != TDownloadRequest::Open && answer != TDownloadRequest::Save) {
        Cancel = true;
        // "Закрыть" closes the manager too, unless that would cancel other downloads.
        if (request.closesManager() && !otherDownloadRuns(Sender))
            close();
        return;
    }
    if (answer == TDownloadRequest::Open) {
        const QString folder = GetTempDir();
        if (folder.isEmpty()) {
            m_platform.dialogs.message(this, QStringLiteral("Не удалось создать личную временную папку в %1.")
                                                 .arg(m_platform.shell.tempFolder()),
                                       Dialogs::Icon::Error);
            Cancel = true;
            return;
        }
        Sender->OpenWhenDone = true;
        Sender->DownloadFolder = folder;
    }
    m_accepted.insert(Sender);
    AllDone = false;
    btnCancel->setText(QStringLiteral("Отменить все"));
}

// A cancelled binding stays in the running list until it stops, so State is asked too: 0 and 1
// count as running, 2 and above do not.
bool TDownloadForm::otherDownloadRuns(const TBSCB* binding) const
{
    const QList<TBSCB*>& running = IEDownload->RunningBindings();
    return std::any_of(running.begin(), running.end(), [binding](const TBSCB* other) {
        return other != binding && other->State < TBSCB::CancelRequestedState;
    });
}

void TDownloadForm::ContinueBinding(TBSCB* binding, const QString& partial)
{
    const QFileInfo file(partial);
    binding->FileName = file.fileName();
    binding->DownloadFolder = file.absolutePath() + QLatin1Char('/');
    int row = -1;
    for (size_t index = 0; index < m_rows.size() && row < 0; ++index) {
        if (m_rows[index].partial == partial)
            row = int(index);
    }
    // Its row went when the window closed meanwhile.
    if (row < 0)
        row = appendRow(binding->FileName, binding->FileSize, 0);
    setRowText(row, Status, QStringLiteral("Продолжение..."));
    setRowText(row, Size, m_platform.shell.sizeText(qint64(binding->FileSize)));
    m_rows[size_t(row)].binding = binding;
    m_rows[size_t(row)].partial.clear();
    binding->ItemIndex = row;
    m_accepted.insert(binding);
    AllDone = false;
    btnCancel->setText(QStringLiteral("Отменить все"));
}

void TDownloadForm::IEDownloadProgress(TBSCB* Sender, quint64 ulProgress, quint64 ulProgressMax,
                                       quint32 ulStatusCode, const QString&, const QString&, const QString&,
                                       const QString& Speed, const QString& RemainingTime, const QString& Status)
{
    // The bar counts in int: large sizes are scaled down alike.
    quint64 progress = ulProgress;
    quint64 maximum = ulProgressMax;
    while (maximum > quint64(INT_MAX) || progress > quint64(INT_MAX)) {
        progress /= 2;
        maximum /= 2;
    }
    // A range of 0 to 0 would draw the busy indicator: no size is an empty bar.
    ProgressBar1->setMaximum(std::max(int(maximum), 1));
    ProgressBar1->setValue(int(std::min(progress, maximum)));
    if (!m_barPaint.isActive()) {
        ProgressBar1->setUpdatesEnabled(false);
        m_barPaint.start();
    }

    const int row = Sender->ItemIndex;
    if (row < 0 || row >= lvDownloads->topLevelItemCount())
        return;
    // The row shows the file that its download writes, also when that is not
    // the name the row was made with (the save dialog, a name taken since).
    if (rowBinding(row) == Sender && !Sender->FileName.isEmpty())
        setRowText(row, File, Sender->FileName);
    // The cells are set together; the list paints them once, at its next paint.
    if (ulStatusCode == BINDSTATUS_DOWNLOADINGDATA || ulStatusCode == BINDSTATUS_ENDDOWNLOADDATA) {
        // Without any size the share is unknown: the cell keeps its value.
        if (ulProgressMax > 0)
            setRowText(row, Progress, percentText(double(ulProgress) / double(ulProgressMax) * 100.0));
        if (ulStatusCode == BINDSTATUS_ENDDOWNLOADDATA) {
            setRowText(row, Elapsed, QString());
        } else {
            setRowText(row, Elapsed, RemainingTime);
            setRowText(row, Column::Speed, Speed);
        }
    }
    setRowText(row, Column::Status, Status);
}

// Puts the headers of the page that handed the download over into the request. A binding without
// stored headers, such as a continued one, gets an empty PageHeaders from value, and its request
// goes out unchanged.
HResult TDownloadForm::IEDownloadBeginningTransaction(TBSCB* Sender, const QString&, const QString&, quint32,
                                                      QString& szAdditionalHeaders)
{
    // A handed-over download asks as the page asked: with the page's user
    // agent and languages.
    const PageHeaders page = m_pageHeaders.value(Sender);
    if (page.userAgent.isEmpty() && page.acceptLanguage.isEmpty())
        return S_OK;
    QStringList lines = szAdditionalHeaders.split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        if (!line.startsWith(QLatin1String("User-Agent:"), Qt::CaseInsensitive))
            continue;
        if (!page.userAgent.isEmpty())
            line = QStringLiteral("User-Agent: ") + page.userAgent;
        // The language goes into the same list entry, because adding an entry would disturb the
        // loop over lines. With agent B and language ru, "User-Agent: A" becomes "User-Agent: B",
        // a line break and "Accept-Language: ru".
        if (!page.acceptLanguage.isEmpty())
            line += QStringLiteral("\r\nAccept-Language: ") + page.acceptLanguage;
    }
    szAdditionalHeaders = lines.join(QStringLiteral("\r\n"));
    return S_OK;
}

void TDownloadForm::IEDownloadComplete(TBSCB* Sender, QIODevice*, HResult Result)
{
    m_pageHeaders.remove(Sender);
    // Only a bind the service refused completes within its own start.
    if (m_starting)
        m_refusal = Result;
    // A continuation that ended before any answer still ends in its row.
    if (const QString partial = m_continued.take(Sender); !partial.isEmpty())
        ContinueBinding(Sender, partial);
    if (ScheduleRetry(Sender, Result))
        return;
    CompleteDownload(Sender, Result);
}

void TDownloadForm::CompleteDownload(TBSCB* Sender, HResult Result)
{
    m_playCue(QStringLiteral("Complete3.wav"));
    if (Result == S_OK && Sender->OpenWhenDone)
        OpenDownloadedFile(Sender);
    // Outside the manager the desktop tells how a chosen download ended,
    // while its row still shows it (the user has not cancelled it).
    if (m_accepted.contains(Sender) && !isActiveWindow() && rowBinding(Sender->ItemIndex) == Sender)
        notifyEnd(Sender);
    // What a failed download left can be continued from its row at once.
    const int row = Sender->ItemIndex;
    if (Failed(Result) && rowBinding(row) == Sender && m_platform.unfinished.find(Sender->FullPath()))
        m_rows[size_t(row)].partial = Sender->FullPath();
    // Every other row counts, also the one this binding shared with a later
    // one, and one that waits to continue its download.
    AllDone = true;
    for (size_t index = 0; index < m_rows.size(); ++index) {
        TBSCB* binding = m_rows[index].binding;
        if ((binding && binding != Sender && binding->State < TBSCB::CancelRequestedState) || RetryPending(int(index))) {
            AllDone = false;
            break;
        }
    }
    if (AllDone)
        btnCancel->setText(QStringLiteral("Закрыть"));
    // Closing cancels what runs and empties the list: only a window with
    // nothing running and no failure to show closes by itself.
    if (chkAutoClose->isChecked() && AllDone && IEDownload->RunningBindings().isEmpty() && !ShowsAFailure()
        && isVisible())
        close();
}

bool TDownloadForm::ScheduleRetry(TBSCB* binding, HResult result)
{
    const int row = binding->ItemIndex;
    if (!m_accepted.contains(binding) || rowBinding(row) != binding || binding->State != TBSCB::FailedState
        || !m_platform.unfinished.find(binding->FullPath()))
        return false;
    Row& shown = m_rows[size_t(row)];
    const auto wait = AutoResume::Delay(result, binding->ResponseCode, binding->RetryAfter, shown.retries + 1,
                                        AutoResumeTries);
    if (!wait)
        return false;
    ++shown.retries;
    shown.partial = binding->FullPath();
    shown.retryWait = *wait;
    shown.retryResult = result;
    shown.retry = std::make_unique<QTimer>();
    QTimer* timer = shown.retry.get();
    connect(timer, &QTimer::timeout, this, [this, timer] { RetryTick(timer); });
    setRowText(row, Status, AutoResume::WaitText(*wait, shown.retries, AutoResumeTries));
    timer->start(*wait > 0 ? 1000 : 0);
    return true;
}

void TDownloadForm::RetryTick(const QTimer* timer)
{
    // Rows above may have gone since the wait began.
    const auto found = std::find_if(m_rows.begin(), m_rows.end(), [timer](const Row& row) { return row.retry.get() == timer; });
    if (found == m_rows.end())
        return;
    const int row = int(found - m_rows.begin());
    if (--found->retryWait > 0) {
        setRowText(row, Status, AutoResume::WaitText(found->retryWait, found->retries, AutoResumeTries));
        return;
    }
    // Deleted later: this is its own signal.
    found->retry.release()->deleteLater();
    ContinueRow(row);
}

bool TDownloadForm::RetryPending(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() && m_rows[size_t(row)].retry != nullptr;
}

// Only downloads the user accepted count: one refused in the request dialog is not in m_accepted
// and does not keep the window open.
bool TDownloadForm::ShowsAFailure() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [this](const Row& row) {
        return row.binding && row.binding->State == TBSCB::FailedState && m_accepted.contains(row.binding);
    });
}

void TDownloadForm::notifyEnd(TBSCB* binding)
{
    const QTreeWidgetItem* item = lvDownloads->topLevelItem(binding->ItemIndex);
    m_platform.notifications.notify(binding->FileName, item->text(Status),
                                    [form = QPointer<TDownloadForm>(this), path = binding->FullPath()] {
                                        if (form)
                                            form->showEnded(path);
                                    });
}

void TDownloadForm::showEnded(const QString& path)
{
    const auto row = std::find_if(m_rows.begin(), m_rows.end(),
                                  [&](const Row& r) { return r.binding && r.binding->FullPath() == path; });
    // The list no longer holds it (the window was closed): its folder shows the file.
    if (row == m_rows.end()) {
        showFileInFolder(path);
        return;
    }
    show();
    raise();
    activateWindow();
    lvDownloads->setCurrentItem(lvDownloads->topLevelItem(int(row - m_rows.begin())));
}

void TDownloadForm::btnCancelClick()
{
    close();
}

void TDownloadForm::showEvent(QShowEvent* event)
{
    if (lvDownloads->topLevelItemCount() == 0)
        ShowUnfinished();
    // Every showing from hidden opens at the centre; one restored by the
    // desktop stays where it was.
    if (!event->spontaneous())
        CentreOnScreen(*this);
    QWidget::showEvent(event);
}

void TDownloadForm::ShowUnfinished()
{
    for (const UnfinishedDownloads::Record& record : m_platform.unfinished.all()) {
        if (IsRunning(record.path))
            continue;
        const std::optional<quint64> size = TargetClaim::recordedBytes(m_platform.files, record);
        // Its file is gone (or another took its name): nothing is left to continue.
        if (!size) {
            // One the store refuses to drop now is dropped at the next look.
            static_cast<void>(m_platform.unfinished.remove(record.path));
            continue;
        }
        const double percent = record.expectedSize > 0 ? double(*size) / double(record.expectedSize) * 100.0 : 0;
        const int row = appendRow(QFileInfo(record.path).fileName(), *size, percent);
        setRowText(row, Status, QStringLiteral("Прервано"));
        m_rows[size_t(row)].partial = record.path;
    }
}

bool TDownloadForm::IsRunning(const QString& path) const
{
    const QList<TBSCB*>& running = IEDownload->RunningBindings();
    return std::any_of(running.begin(), running.end(), [&](const TBSCB* binding) { return binding->FullPath() == path; });
}

void TDownloadForm::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

// Empties the window for its next showing. Running bindings lose their index before the rows go,
// or a late report could write into a row that another download has taken by then.
void TDownloadForm::FormClose()
{
    if (!AllDone)
        IEDownload->CancelAll();
    // Their rows go: later reports of running downloads find none.
    for (TBSCB* binding : IEDownload->RunningBindings())
        binding->ItemIndex = -1;
    lvDownloads->clear();
    m_rows.clear();
    m_accepted.clear();
    pmDownloadItemTag = -1;
}

bool TDownloadForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu || (watched != lvDownloads && watched != lvDownloads->viewport()))
        return QWidget::eventFilter(watched, event);
    const auto* request = static_cast<QContextMenuEvent*>(event);
    // (-1, -1) stands for the keyboard. Mouse positions are needed in viewport coordinates, as
    // itemAt expects; those that came to the list itself are converted.
    QPoint position(-1, -1);
    if (request->reason() != QContextMenuEvent::Keyboard) {
        position = watched == lvDownloads ? lvDownloads->viewport()->mapFrom(lvDownloads, request->pos())
                                          : request->pos();
    }
    bool handled = false;
    lvDownloadsContextPopup(position, handled);
    return true;
}

void TDownloadForm::lvDownloadsContextPopup(const QPoint& mousePos, bool& Handled)
{
    Handled = false;
    if (mousePos == QPoint(-1, -1)) {
        const QList<QTreeWidgetItem*> selected = lvDownloads->selectedItems();
        if (selected.isEmpty())
            return;
        QTreeWidgetItem* item = selected.constFirst();
        popUp(lvDownloads->indexOfTopLevelItem(item),
              lvDownloads->viewport()->mapToGlobal(lvDownloads->visualItemRect(item).topLeft()));
        return;
    }
    QTreeWidgetItem* item = lvDownloads->itemAt(mousePos);
    if (!item)
        return;
    popUp(lvDownloads->indexOfTopLevelItem(item), lvDownloads->viewport()->mapToGlobal(mousePos));
}

void TDownloadForm::popUp(int row, const QPoint& globalPos)
{
    pmDownloadItemTag = row;
    TBSCB* binding = rowBinding(row);
    const bool running = (binding && binding->State < TBSCB::CancelRequestedState) || RetryPending(row);
    if (!rowPartial(row).isEmpty() && !running) {
        pmUnfinishedItem->popup(globalPos);
        return;
    }
    miCancel->setEnabled(running);
    miOpen->setEnabled(binding && binding->State == TBSCB::FinishedState && openRule.IsFileOpenAllowed(binding->FullPath(), binding->FileExt));
    miShowInFolder->setEnabled(binding && binding->State == TBSCB::FinishedState);
    pmDownloadItem->popup(globalPos);
}

void TDownloadForm::miCancelClick()
{
    const int row = pmDownloadItemTag;
    pmDownloadItemTag = -1;
    if (RetryPending(row)) {
        // The wait ends; what the last attempt left stays to be continued.
        Row& shown = m_rows[size_t(row)];
        shown.retry.reset();
        setRowText(row, Status, QStringLiteral("Отменено"));
        if (shown.binding)
            CompleteDownload(shown.binding, shown.retryResult);
        return;
    }
    if (TBSCB* binding = rowBinding(row)) {
        IEDownload->CancelDownload(binding);
        m_rows[size_t(row)].binding = nullptr;
    }
}

void TDownloadForm::miOpenClick()
{
    if (pmDownloadItemTag < 0)
        return;
    if (TBSCB* binding = rowBinding(pmDownloadItemTag))
        OpenDownloadedFile(binding);
}

void TDownloadForm::miShowInFolderClick()
{
    TBSCB* binding = pmDownloadItemTag < 0 ? nullptr : rowBinding(pmDownloadItemTag);
    if (!binding)
        return;
    showFileInFolder(binding->FullPath());
}

void TDownloadForm::showFileInFolder(const QString& path)
{
    m_platform.shell.showInFolder(path, this, [this, path](bool shown) {
        if (!shown)
            m_platform.dialogs.message(this, QStringLiteral("Не удалось показать файл «%1» в папке.").arg(path),
                                       Dialogs::Icon::Error);
    });
}

void TDownloadForm::miContinueClick()
{
    const int row = pmDownloadItemTag;
    pmDownloadItemTag = -1;
    // The user's own continuation has its automatic ones anew.
    if (row >= 0 && size_t(row) < m_rows.size())
        m_rows[size_t(row)].retries = 0;
    ContinueRow(row);
}

void TDownloadForm::ContinueRow(int row)
{
    const QString partial = rowPartial(row);
    const auto record = partial.isEmpty() ? std::nullopt : m_platform.unfinished.find(partial);
    if (!record) {
        // Nothing is continued on a file whose record cannot be read.
        if (!m_platform.unfinished.lastError().isEmpty())
            setRowText(row, Status, m_platform.unfinished.lastError());
        return;
    }
    // Requested as the page had it, with the session the engine keeps now.
    Moniker moniker;
    moniker.address = QUrl(record->address);
    moniker.referrer = record->referrer;
    moniker.cookies = m_platform.views.cookieHeader(moniker.address);
    setRowText(row, Status, QStringLiteral("Продолжение..."));
    IEDownload->DownloadDir = QFileInfo(partial).absolutePath() + QLatin1Char('/');
    const qsizetype running = IEDownload->RunningBindings().size();
    IEDownload->StartDownload(moniker, std::make_shared<BindContext>());
    if (IEDownload->RunningBindings().size() > running)
        m_continued.insert(IEDownload->RunningBindings().constLast(), partial);
    AllDone = false;
    btnCancel->setText(QStringLiteral("Отменить все"));
}

void TDownloadForm::miRemoveClick()
{
    const int row = pmDownloadItemTag;
    pmDownloadItemTag = -1;
    const QString partial = rowPartial(row);
    if (partial.isEmpty())
        return;
    // A record the store keeps would bring the row back at the next start:
    // the row stays and says why.
    if (!m_platform.unfinished.remove(partial)) {
        setRowText(row, Status, m_platform.unfinished.lastError());
        return;
    }
    QSet<TBSCB*> bindings(IEDownload->RunningBindings().begin(), IEDownload->RunningBindings().end());
    for (const Row& each : m_rows) {
        if (each.binding)
            bindings.insert(each.binding);
    }
    delete lvDownloads->takeTopLevelItem(row);
    m_rows.erase(m_rows.begin() + row);
    // The rows below moved up, and so do the downloads that report to them;
    // the one that failed in the row reports to none.
    for (TBSCB* binding : bindings) {
        if (binding->ItemIndex == row)
            binding->ItemIndex = -1;
        else if (binding->ItemIndex > row)
            --binding->ItemIndex;
    }
}

int TDownloadForm::FindItemByCaption(const QTreeWidget* items, const QString& name)
{
    for (int row = 0; row < items->topLevelItemCount(); ++row) {
        if (items->topLevelItem(row)->data(File, MadeWithRole).toString() == name)
            return row;
    }
    return -1;
}

QString TDownloadForm::GetTempDir()
{
    // The folder is used again for later downloads, but only after a new check, as it may have
    // changed or gone meanwhile.
    if (!m_openFolder.isEmpty() && IsPrivateFolder(m_openFolder))
        return m_openFolder;
    m_openFolder = UserPrivateFolder(m_platform.shell.tempFolder(), QStringLiteral("veltrane-"));
    return m_openFolder;
}

void TDownloadForm::OpenDownloadedFile(TBSCB* binding)
{
    const QString path = binding->FullPath();
    if (!openRule.IsFileOpenAllowed(path, binding->FileExt)) {
        m_platform.dialogs.message(this, QStringLiteral("Файл «%1» — программа, он не будет открыт.").arg(path),
                                   Dialogs::Icon::Warning);
        return;
    }
    // The system's own reason, as the desktop gave it.
    m_platform.shell.openFile(path, this, [this](const QString& reason) {
        if (!reason.isEmpty())
            m_platform.dialogs.message(this, reason, Dialogs::Icon::Error);
    });
}

// Gives null for an index outside the list, -1 included, and for a row whose download was
// cancelled or is only a record. Callers may therefore pass an ItemIndex without checking it.
TBSCB* TDownloadForm::rowBinding(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].binding : nullptr;
}

QString TDownloadForm::rowPartial(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].partial : QString();
}

int TDownloadForm::appendRow(const QString& caption, quint64 size, double percent)
{
    auto* item = new QTreeWidgetItem(lvDownloads);
    item->setText(File, caption);
    item->setData(File, MadeWithRole, caption);
    item->setText(Size, m_platform.shell.sizeText(qint64(size)));
    item->setText(Progress, percentText(percent));
    for (int column : {Size, Progress, Speed})
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    m_rows.emplace_back();
    return lvDownloads->topLevelItemCount() - 1;
}

// A slash is added only when it is missing: "/d" and "/d/" both give "/d/".
QString TDownloadForm::SaveDialogFolder() const
{
    const QString folder = m_saveFolder.isEmpty() ? m_platform.shell.downloadFolder() : m_saveFolder;
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void TDownloadForm::setRowText(int row, int column, const QString& text)
{
    // topLevelItem gives null for an index outside the list, so text for a row that is gone is
    // dropped.
    if (QTreeWidgetItem* item = lvDownloads->topLevelItem(row))
        item->setText(column, text);
}
