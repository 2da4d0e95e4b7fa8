#pragma once

#include <vector>

#include <QDialog>

#include "app/app_paths.h"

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
class TForm1;
struct Platform;

// The settings dialog "Настройки браузера". Its controls are the live
// settings of the run: creating it reads Settings.ini into them (each
// control's rule applies the setting to the main window), destroying it
// writes them back.
class TOptionsF : public QDialog {
    Q_OBJECT
public:
    TOptionsF(TForm1& form, Platform& platform, const AppPaths& paths);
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

    void ComboBox2Change();
    // "Применить": the home-page box becomes the engine's home page at once.
    void Button3Click();

protected:
    void showEvent(QShowEvent* event) override;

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

    void FormCreate();
    void FormShow();
    void FormDestroy();

    TForm1& m_form;
    Platform& m_platform;
    AppPaths m_paths;
};
