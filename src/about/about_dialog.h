#pragma once

#include <QDialog>
#include <QUrl>

#include "about/maker_info.h"

class QLabel;
class QPushButton;
class TLinkLabel;
struct Platform;

// The About box: product, version and build, the maker's contact lines,
// the e-mail and site links and the error report. Lives for the whole run;
// closing hides it.
class TAboutF : public QDialog {
    Q_OBJECT
public:
    // `mainWindow` (may be null) is the window its messages stand over
    // while it is hidden; it is no owner.
    TAboutF(Platform& platform, QWidget* mainWindow, const MakerInfo& maker = MakerInfo());

    // The prepared error-report mail: a "mailto:" address for the maker with
    // the subject "Ошибка приложения Veltrane. <version> <build>" and a
    // two-line body, both percent-encoded as UTF-8 (the line break is CR LF).
    QUrl errorReportAddress() const;
    // Hands the error-report mail to the shell; when the desktop has no mail
    // program or the shell cannot open it, shows "Авто метод потерпел
    // неудачу.". Works while the box is hidden.
    void Button2Click();
    void Label6Click();
    void Label9Click();

    QLabel* Label4 = nullptr;   // version
    QLabel* Label11 = nullptr;  // build
    TLinkLabel* Label6 = nullptr;  // e-mail link
    TLinkLabel* Label9 = nullptr;  // site link
    QPushButton* Button1 = nullptr;  // "Закрыть"
    QPushButton* Button2 = nullptr;  // "Сообщить об ошибке"

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* createHeader();
    QWidget* createBottom();
    void createLines();

    Platform& m_platform;
    QWidget* m_mainWindow;
    MakerInfo m_maker;
    QLabel* m_picture = nullptr;  // drawn at the first showing, not at start-up
};
