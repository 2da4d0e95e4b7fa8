#pragma once

#include <QDialog>
#include <QString>

class Dialogs;
class OpenRule;
class QLabel;
class QPushButton;
class Shell;
class TBSCB;

// The dialog "Загрузка файла": asks, for one file being downloaded, whether
// to open it, save it or refuse it. Filled once from the binding, then shown
// modally; exec() answers 11 (Open), 12 (Save: the binding's FileName and
// DownloadFolder hold the user's choice) or 2 (refused, also Esc and the
// close box). "Закрыть" and Esc also ask to close the download manager;
// the close box does not.
class TDownloadRequest : public QDialog {
    Q_OBJECT
public:
    enum Result { Close = 2, Open = 11, Save = 12 };

    // `saveFolder` is the folder the save dialog starts in, kept by the
    // caller across dialogs; an empty one starts in the user's download
    // folder, and Save writes the chosen folder back. All must outlive the
    // dialog.
    TDownloadRequest(Shell& shell, Dialogs& dialogs, const OpenRule& openRule, QString& saveFolder,
                     QWidget* parent = nullptr);

    // Remembers the binding and fills the labels, the icon and btnOpen.
    void FillFromBinding(TBSCB* binding);

    void btnOpenClick();
    // The save dialog; a chosen file that another live download holds (of
    // this program or another) is refused with a message and the save
    // dialog asks again; one that exists and is not this download's own is
    // replaced only after the user said so (the one question asked; No goes
    // back to the save dialog), and the binding may then replace it
    // (ReplacePath).
    void btnSaveClick();
    void btnCancelClick();
    // The close box refuses the download too.
    void reject() override;
    // Whether the answer was "Закрыть" or Esc, which close the manager too.
    bool closesManager() const { return m_closesManager; }

    QPushButton* btnOpen = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lbQuestion = nullptr;
    QLabel* lbName = nullptr;
    QLabel* lbType = nullptr;
    QLabel* lbFrom = nullptr;
    QLabel* imgIcon = nullptr;
    QLabel* lbNameTxt = nullptr;
    QLabel* lbTypeTxt = nullptr;
    QLabel* lbFromTxt = nullptr;
    QLabel* lbSize = nullptr;
    QLabel* lbSizeTxt = nullptr;
    TBSCB* Binding = nullptr;

protected:
    // Esc is "Закрыть".
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* label(const QString& caption, int x, int y, int width, Qt::Alignment alignment);

    Shell& m_shell;
    Dialogs& m_dialogs;
    const OpenRule& m_openRule;
    QString& m_saveFolder;
    bool m_closesManager = false;
};
