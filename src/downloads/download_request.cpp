/*
 * Asks the user whether to open, save or drop one file and ends with the matching Open, Save or
 * Close code. FillFromBinding() shows the download's name, type, size and source and keeps the
 * binding for the answer. Open and Close just end the dialog, while Save first settles a target
 * path with the user and writes it into the binding. m_closesManager separates the Close button
 * and Esc from other ways of dismissing the dialog.
 */
#include "downloads/download_request.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "downloads/binding.h"
#include "downloads/open_rule.h"
#include "downloads/safe_file_name.h"
#include "platform/desktop/dialogs.h"
#include "platform/desktop/screen_centre.h"
#include "platform/desktop/shell.h"

namespace {

constexpr int LabelHeight = 13;
constexpr int CaptionRight = 112;  // captions end here, texts start at 120
constexpr int TextLeft = 120;
constexpr int TextWidth = 241;

} // namespace

TDownloadRequest::TDownloadRequest(Shell& shell, Dialogs& dialogs, const OpenRule& openRule, QString& saveFolder,
                                   QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_shell(shell), m_dialogs(dialogs),
      m_openRule(openRule), m_saveFolder(saveFolder)
{
    setWindowTitle(QStringLiteral("Загрузка файла"));
    QFont dialogFont(QStringLiteral("Tahoma"));
    dialogFont.setPixelSize(11);
    setFont(dialogFont);
    setFixedSize(378, 151);

    btnOpen = new QPushButton(QStringLiteral("Открыть"), this);
    btnOpen->setGeometry(112, 120, 75, 25);
    btnOpen->setEnabled(false);
    btnOpen->setAutoDefault(false);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setGeometry(200, 120, 75, 25);
    // With autoDefault off on the other two buttons, Enter presses Save even while one of them has
    // the focus.
    btnSave->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    btnCancel->setGeometry(288, 120, 75, 25);
    btnCancel->setAutoDefault(false);
    setTabOrder(btnOpen, btnSave);
    setTabOrder(btnSave, btnCancel);
    connect(btnOpen, &QPushButton::clicked, this, &TDownloadRequest::btnOpenClick);
    connect(btnSave, &QPushButton::clicked, this, &TDownloadRequest::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TDownloadRequest::btnCancelClick);

    lbQuestion = new QLabel(QStringLiteral("Что вы хотите сделать с файлом?"), this);
    QFont bold = lbQuestion->font();
    bold.setBold(true);
    lbQuestion->setFont(bold);
    lbQuestion->move(16, 16);
    lbQuestion->adjustSize();

    lbName = label(QStringLiteral("Имя:"), 0, 40, CaptionRight, Qt::AlignRight);
    lbType = label(QStringLiteral("Тип:"), 0, 56, CaptionRight, Qt::AlignRight);
    lbSize = label(QStringLiteral("Размер:"), 0, 72, CaptionRight, Qt::AlignRight);
    lbFrom = label(QStringLiteral("Ссылка:"), 0, 88, CaptionRight, Qt::AlignRight);
    imgIcon = new QLabel(this);
    imgIcon->setGeometry(16, 40, 32, 32);
    lbNameTxt = label(QString(), TextLeft, 40, TextWidth, Qt::AlignLeft);
    lbTypeTxt = label(QString(), TextLeft, 56, TextWidth, Qt::AlignLeft);
    lbSizeTxt = label(QString(), TextLeft, 72, TextWidth, Qt::AlignLeft);
    lbFromTxt = label(QString(), TextLeft, 88, TextWidth, Qt::AlignLeft);
    CentreOnScreen(*this);
}

QLabel* TDownloadRequest::label(const QString& caption, int x, int y, int width, Qt::Alignment alignment)
{
    auto* result = new QLabel(caption, this);
    result->setGeometry(x, y, width, LabelHeight);
    result->setAlignment(alignment | Qt::AlignVCenter);
    // Longer texts are cut off at the label's edge.
    result->setWordWrap(false);
    return result;
}

// Has to run before Save can be pressed, because btnSaveClick() works on Binding. A size of 0 is
// shown as unknown, and a type or icon the shell has no answer for leaves its label as it was.
void TDownloadRequest::FillFromBinding(TBSCB* binding)
{
    Binding = binding;
    lbFromTxt->setText(binding->SourceHost);
    lbNameTxt->setText(binding->FileName);
    btnOpen->setEnabled(m_openRule.IsOpenAllowed(binding->FileExt));
    lbSizeTxt->setText(binding->FileSize > 0 ? m_shell.sizeText(qint64(binding->FileSize)).trimmed()
                                             : QStringLiteral("неизвестно"));
    const QString typeName = m_shell.typeName(binding->FileName);
    if (!typeName.isEmpty())
        lbTypeTxt->setText(typeName);
    const QIcon icon = m_shell.typeIcon(binding->FileName);
    if (!icon.isNull())
        imgIcon->setPixmap(icon.pixmap(32, 32));
}

void TDownloadRequest::btnOpenClick()
{
    done(Open);
}

void TDownloadRequest::btnSaveClick()
{
    const QString folder = m_saveFolder.isEmpty() ? m_shell.downloadFolder() : m_saveFolder;
    QString suggested = QDir(folder).filePath(Binding->FileName);
    for (;;) {
        // The dialog leaves the replace question to this loop, since the typed name can differ
        // from the one SafeFileName() makes of it, and that file is the one to ask about.
        const QString chosen = m_dialogs.saveFileName(this, QStringLiteral("Сохранение"), suggested, QString(),
                                                      QString(), Dialogs::Replacing::CallerAsks);
        if (chosen.isEmpty())
            return;
        const QFileInfo path(chosen);
        // A path that ends in a slash has no file name; like a cancelled dialog, it leaves the
        // request open and the binding unchanged.
        if (path.fileName().isEmpty())
            return;
        // The file the download would write: a file there that it did not
        // write itself is replaced only when the user says so.
        const QFileInfo target(QDir(path.absolutePath()).filePath(SafeFileName(path.fileName())));
        // Two downloads never write one file: a name that another live
        // download holds is not offered for replacing.
        if (Binding->IsHeldByAnother(target.filePath())) {
            m_dialogs.message(this,
                              QStringLiteral("Файл «%1» используется другой загрузкой.\nВыберите другое имя.")
                                  .arg(target.fileName()),
                              Dialogs::Icon::Warning);
            // The binding still holds its earlier name, as it is changed only once the questions
            // are settled; that name is offered again in the chosen folder.
            suggested = QDir(path.absolutePath()).filePath(Binding->FileName);
            continue;
        }
        // exists() follows links and is false for a link whose target is gone, so isSymLink() is
        // asked as well.
        const bool replaces = (target.exists() || target.isSymLink()) && !Binding->IsOwnFile(target.filePath());
        if (replaces
            && m_dialogs.ask(this, QStringLiteral("Файл «%1» уже существует.\nЗаменить его?").arg(target.fileName()))
                   != Dialogs::Answer::Yes) {
            suggested = chosen;
            continue;
        }
        // For /data/a.zip the binding gets the name a.zip and the folder /data/ with its slash.
        // ReplacePath names exactly the file the user agreed to replace and is emptied otherwise,
        // so an earlier consent cannot linger. All of this has to be set before done() ends the
        // dialog.
        Binding->FileName = path.fileName();
        Binding->DownloadFolder = path.absolutePath() + QLatin1Char('/');
        Binding->ReplacePath = replaces ? target.filePath() : QString();
        m_saveFolder = Binding->DownloadFolder;
        done(Save);
        return;
    }
}

void TDownloadRequest::btnCancelClick()
{
    m_closesManager = true;
    done(Close);
}

void TDownloadRequest::keyPressEvent(QKeyEvent* event)
{
    // QDialog would turn Esc into reject(), which does not set m_closesManager; caught here, a
    // plain Esc counts as the Close button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        btnCancelClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The window's close box arrives here through QDialog, whose own version would end with Rejected
// rather than this dialog's Close code.
void TDownloadRequest::reject()
{
    done(Close);
}
