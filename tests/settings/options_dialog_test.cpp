#include <memory>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/main_window.h"
#include "app/progress_cyl.h"
#include "settings/options_dialog.h"
#include "settings/port_edit.h"
#include "settings/sealed_password.h"
#include "support/fake_platform.h"

namespace {

using Entry = FakeProfileIni::Entry;

const QString Home = QStringLiteral("/fake/home");
const QString SettingsIni = Home + QStringLiteral("/Settings.ini");

class SettingsFileTest : public ::testing::Test {
protected:
    void load(const QList<std::pair<QString, QString>>& keys)
    {
        app.reset();
        QList<Entry> entries;
        for (const auto& [key, value] : keys)
            entries.append({QStringLiteral("Settings"), key, value});
        fake.inis.seed(SettingsIni, entries);
        AppPaths paths;
        paths.home = Home;
        app = std::make_unique<App>(fake.platform, paths, QStringList{QStringLiteral("veltrane")});
    }
    QString saved(const QString& key)
    {
        app.reset();
        for (const Entry& entry : fake.inis.disk(SettingsIni).saved)
            if (entry.key == key)
                return entry.value;
        return QStringLiteral("<missing>");
    }
    TOptionsF& options() { return app->options(); }
    TForm1& form() { return app->mainWindow(); }

    FakePlatform fake;
    std::unique_ptr<App> app;
};

TEST_F(SettingsFileTest, DefaultsAreSavedAsAll26KeysInOrder)
{
    load({});
    app.reset();
    QStringList keys;
    QStringList values;
    for (const Entry& entry : fake.inis.disk(SettingsIni).saved) {
        EXPECT_EQ(entry.section, QStringLiteral("Settings"));
        keys << entry.key;
        values << entry.value;
    }
    EXPECT_EQ(keys, QStringList({"BBack", "BStop", "BRefresh", "BForward", "BHome", "BSep", "BGo", "BSearch",
                                 "ProgressBar", "SoundsPage", "DefaultBrowser", "ShowText", "SearchPanel",
                                 "IgnoreErrors", "Sounds", "S1", "S2", "S3", "S4", "HomePage", "ProxyAdress",
                                 "ProxyPort", "ProxyUser", "ProxyPassword", "ActionOnStart", "SizeProgressBar"}));
    EXPECT_EQ(values, QStringList({"1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "0", "1", "1", "1", "1", "1",
                                   "0", "0", "0", "", "", "80", "", "", "Запуск с домашней страницы",
                                   "Средний"}));
}

TEST_F(SettingsFileTest, ButtonKeysAreBoundToTheirBoxes)
{
    load({{"BSep", "0"}, {"BGo", "1"}, {"BSearch", "0"}});
    EXPECT_FALSE(options().CheckBox6->isChecked());  // "Переход"
    EXPECT_FALSE(form().TBGo->isVisible());
    EXPECT_TRUE(options().CheckBox7->isChecked());   // "Поиск"
    EXPECT_FALSE(options().CheckBox8->isChecked());  // "Разделитель"
    EXPECT_FALSE(form().Sep1->isVisible());
    options().CheckBox6->setChecked(true);
    EXPECT_TRUE(form().TBGo->isVisible());
    EXPECT_EQ(saved("BSep"), "1");
}

TEST_F(SettingsFileTest, BooleansAreReadAsIntegers)
{
    struct Case {
        const char* text;
        bool expected;
    };
    for (const Case& c : {Case{"0x0", false}, Case{"yes", true}, Case{"7", true}, Case{"", true},
                          Case{"0", false}, Case{"0X10", true}, Case{"$0", true}}) {
        load({{"BBack", QString::fromLatin1(c.text)}});
        EXPECT_EQ(options().CheckBox1->isChecked(), c.expected) << c.text;
        EXPECT_EQ(form().TBBack->isVisible(), c.expected) << c.text;
    }
}

TEST_F(SettingsFileTest, SearchButtonFollowsTheBoxAppliedLast)
{
    struct Case {
        const char* bgo;
        const char* panel;
        bool panelShown;
        bool buttonShown;
    };
    for (const Case& c : {Case{"0", "1", true, false}, Case{"1", "0", false, false}, Case{"1", "1", true, true}}) {
        load({{"BGo", QString::fromLatin1(c.bgo)}, {"SearchPanel", QString::fromLatin1(c.panel)}});
        EXPECT_EQ(form().PanelsearchItem->isVisible(), c.panelShown) << c.bgo << c.panel;
        EXPECT_EQ(form().TBSearch->isVisible(), c.buttonShown) << c.bgo << c.panel;
    }
}

TEST_F(SettingsFileTest, EngineIsTheLastTrueKey)
{
    load({{"S1", "1"}, {"S3", "1"}});
    EXPECT_TRUE(options().RadioButton3->isChecked());
    EXPECT_FALSE(options().RadioButton1->isChecked());
    EXPECT_EQ(options().Label5->text(), QStringLiteral("MSN"));

    load({{"S1", "0"}, {"S2", "0"}, {"S3", "0"}, {"S4", "0"}});
    for (QRadioButton* button : {options().RadioButton1, options().RadioButton2, options().RadioButton3,
                                 options().RadioButton4})
        EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(saved("S1"), "0");
}

TEST_F(SettingsFileTest, PortTextRules)
{
    load({{"ProxyPort", ""}});
    EXPECT_EQ(options().Edit3->text(), QStringLiteral("0"));
    load({{"ProxyPort", "+8a0"}});
    EXPECT_EQ(options().Edit3->text(), QStringLiteral("+80"));
    load({});
    EXPECT_EQ(options().Edit3->text(), QStringLiteral("80"));
    EXPECT_EQ(PortEdit::numberText(QStringLiteral("--")), QStringLiteral("0"));
}

TEST_F(SettingsFileTest, SizeBoxSetsTheProgressWidths)
{
    struct Case {
        const char* text;
        int panel;
    };
    for (const Case& c : {Case{"Компактный", 60}, Case{"Маленький", 102}, Case{"Большой", 190},
                          Case{"большой", 126}, Case{"typed", 126}}) {
        load({{"SizeProgressBar", QString::fromUtf8(c.text)}});
        EXPECT_EQ(form().PanelProgress->width(), c.panel) << c.text;
        EXPECT_EQ(form().ProgressBar1->width(), c.panel - 2) << c.text;
        EXPECT_EQ(saved("SizeProgressBar"), QString::fromUtf8(c.text));
    }
}

TEST_F(SettingsFileTest, TypedTextsSurviveASave)
{
    load({{"ActionOnStart", "мой запуск"}, {"HomePage", "http://home.test/"}, {"ProxyAdress", "proxy.test"}});
    EXPECT_EQ(options().ComboBox1->currentText(), QStringLiteral("мой запуск"));
    EXPECT_EQ(saved("ActionOnStart"), QStringLiteral("мой запуск"));
}

TEST_F(SettingsFileTest, PlainPasswordIsReadAndStoredSealed)
{
    load({{"ProxyPassword", "secret"}});
    EXPECT_EQ(options().Edit5->text(), QStringLiteral("secret"));
    const QString stored = saved("ProxyPassword");
    EXPECT_TRUE(stored.startsWith(QStringLiteral("sealed:")));
    EXPECT_FALSE(stored.contains(QStringLiteral("secret")));
    EXPECT_EQ(UnsealPassword(fake.protection, stored), QStringLiteral("secret"));
}

TEST_F(SettingsFileTest, SealedPasswordOfAnotherUserOrTamperedReadsEmpty)
{
    FakeDataProtection otherUser(QByteArrayLiteral("other user"));
    const QString foreign = *SealPassword(otherUser, QStringLiteral("secret"));
    QString tampered = *SealPassword(fake.protection, QStringLiteral("secret"));
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B')
                                                                                        : QLatin1Char('A');
    for (const QString& stored : {foreign, tampered, QStringLiteral("sealed:%%%")}) {
        load({{"ProxyPassword", stored}});
        EXPECT_EQ(options().Edit5->text(), QString()) << stored.toStdString();
    }
    load({{"ProxyPassword", *SealPassword(fake.protection, QStringLiteral("пароль"))}});
    EXPECT_EQ(options().Edit5->text(), QStringLiteral("пароль"));
    EXPECT_EQ(SealPassword(fake.protection, QString()), QString());
}

TEST_F(SettingsFileTest, WithoutASealingKeyThePasswordIsNeverStoredInClear)
{
    load({{"ProxyPassword", "secret"}});
    fake.protection.setNoKey(true);
    EXPECT_EQ(saved("ProxyPassword"), QString());
}

} // namespace
