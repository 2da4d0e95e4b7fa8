#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QDialog>

#include "platform/desktop/app_paths.h"
#include "settings/options_host.h"
#include "settings/start_action.h"

class BrowserView;
class PictureBox;
class PortEdit;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
struct Platform;
struct ProxySettings;

// The settings dialog "Настройки браузера". Its controls are the live
// settings of the run: creating it reads Settings.ini into them (each
// control's rule applies the setting to the main window); closing it with OK
// and destroying it write them back. `host` and `platform` must outlive the dialog.
class TOptionsF : public QDialog {
    Q_OBJECT
public:
    TOptionsF(OptionsHost& host, Platform& platform, const AppPaths& paths);
    ~TOptionsF() override;

    QTabWidget* PageControl1 = nullptr;
    QTabWidget* PageControl2 = nullptr;  // the inner pages of "Вид"

    QComboBox* ComboBox1 = nullptr;  // start action
    QLineEdit* Edit1 = nullptr;      // home page
    QPushButton* Button3 = nullptr;  // "Применить"
    QCheckBox* CheckBox10 = nullptr;
    QCheckBox* CheckBox11 = nullptr;
    QCheckBox* CheckBox14 = nullptr;
    QLabel* DefBrowserCaption = nullptr;

    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox7 = nullptr;

    QCheckBox* CheckBox9 = nullptr;
    QCheckBox* CheckBox12 = nullptr;
    QComboBox* ComboBox2 = nullptr;  // progress bar size

    QCheckBox* CheckBox13 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QLabel* Label5 = nullptr;
    PictureBox* Image1 = nullptr;  // the chosen engine's picture
    PictureBox* Image2 = nullptr;  // hidden: the Yahoo! picture
    PictureBox* Image3 = nullptr;  // hidden: the Google picture

    QLineEdit* Edit2 = nullptr;  // proxy address
    PortEdit* Edit3 = nullptr;   // proxy port
    QLineEdit* Edit4 = nullptr;  // proxy user
    QLineEdit* Edit5 = nullptr;  // proxy password

    QCheckBox* CheckBox15 = nullptr;  // sound cues
    QPushButton* Button4 = nullptr;   // "Очистить кэш"
    QPushButton* Button2 = nullptr;   // "OK"
    QPushButton* Button1 = nullptr;   // "Отмена"

    // The start action the box's text names.
    StartAction startAction() const;
    void ComboBox2Change();
    // "Применить": the home-page box becomes the engine's home page at once.
    void Button3Click();
    // "Очистить кэш": the engine's HTTP cache, cookies and visited links.
    void Button4Click();
    // OK: the proxy boxes go into the active view's proxy record, in the
    // order address, port, user name, password, and become the proxy of the
    // engine and of downloads for the rest of the run; then the dialog
    // closes. A port that is no 32-bit whole number stops it with a message
    // (the address is copied by then) and the dialog stays open. A closing
    // OK writes Settings.ini.
    void Button2Click();

protected:
    void showEvent(QShowEvent* event) override;
    // Esc is bound to no button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct BoolSetting {
        QAbstractButton* control;
        const char* key;
        bool fallback;
    };
    std::vector<BoolSetting> boolSettings() const;

    QWidget* createGeneralPage();
    QWidget* createViewPage();
    QWidget* createButtonsPage();
    QWidget* createProgressPage();
    QWidget* createOtherPage();
    QWidget* createNetworkPage();
    QWidget* createExtraPage();
    QRadioButton* addEngine(QWidget* page, const QString& caption, int y);
    void connectRules();
    void selectEngine(QRadioButton* selected);
    // Runs `rule` on the active view; nothing when no page is open.
    void onActiveView(const std::function<void(BrowserView&)>& rule);
    // The port box's text as a 32-bit whole number; none when it is not one.
    std::optional<int> proxyPort() const;
    // The engine and the URL service send their requests through `proxy`.
    void applyProxy(const ProxySettings& proxy);
    // Writes the controls' values to Settings.ini, whole; a failure is shown.
    void saveSettings();

    void FormCreate();
    void FormShow();
    void FormDestroy();

    OptionsHost& m_host;
    Platform& m_platform;
    AppPaths m_paths;
};
