#include "settings/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>

#include "platform/desktop/dialogs.h"
#include "platform/desktop/screen_centre.h"
#include "platform/desktop/shell.h"
#include "platform/engine/browser_view.h"
#include "platform/engine/browser_view_factory.h"
#include "platform/engine/proxy_settings.h"
#include "platform/net/url_service.h"
#include "platform/platform.h"
#include "platform/storage/key_store.h"
#include "platform/storage/profile_ini.h"
#include "platform/storage/profile_ini_factory.h"
#include "settings/engine_home_page.h"
#include "settings/engine_pictures.h"
#include "settings/picture_box.h"
#include "settings/port_edit.h"
#include "settings/sealed_password.h"

namespace {

// FormCreate() reads from this section and FormDestroy() writes to it.
const QString Section = QStringLiteral("Settings");

// Grey text through the palette: a style sheet costs start-up time.
void setGrey(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    widget->setPalette(palette);
}

QLabel* title(QWidget* page, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, page);
    QFont bold = label->font();
    // Only the weight is set explicitly, so family and size still follow the dialog's font once
    // the page has joined it.
    bold.setBold(true);
    label->setFont(bold);
    label->move(x, y);
    return label;
}

QCheckBox* checkBox(QWidget* page, const QString& caption, bool checked, int x, int y)
{
    auto* box = new QCheckBox(caption, page);
    // Runs before any rule is connected. Since toggled is emitted only on a change, loading an
    // equal value from the file runs no rule either: the host hears only of differences from this
    // initial state. Keep it equal to the fallback in boolSettings().
    box->setChecked(checked);
    box->move(x, y);
    return box;
}

QLineEdit* edit(QWidget* page, QLineEdit* box, int x, int y, int width)
{
    // Callers create the box without a parent; from here on the page owns it.
    box->setParent(page);
    box->setGeometry(x, y, width, 21);
    return box;
}

// An editable list whose typed text stays as typed: it never becomes an
// item, and neither a completion nor Enter swaps it for an item that
// differs in case only.
QComboBox* textList(QWidget* page, const QStringList& items, int index)
{
    auto* box = new QComboBox(page);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->addItems(items);
    box->setCurrentIndex(index);
    return box;
}

// Sets a control as loading the file does. A radio button set to false is
// cleared even when it is the selected one, so a file may choose no engine.
void loadButton(QAbstractButton* control, bool checked)
{
    // Qt refuses to uncheck the selected button of an exclusive group. With "S1" stored as false,
    // exclusivity is off while RadioButton1 is cleared and back on afterwards. When `checked` is
    // true it stays on, so selecting one engine still clears the others. Check boxes are not
    // exclusive by default, so nothing changes for them.
    const bool exclusive = control->autoExclusive();
    control->setAutoExclusive(exclusive && checked);
    control->setChecked(checked);
    control->setAutoExclusive(exclusive);
}

} // namespace

// The destructor still uses the ini files, the password protection and the message dialogs of
// `platform`, so those services must outlive this object.
TOptionsF::TOptionsF(OptionsHost& host, Platform& platform, const AppPaths& paths)
    : m_host(host), m_platform(platform), m_paths(paths)
{
    setWindowTitle(QStringLiteral("Настройки браузера"));
    QFont font(QStringLiteral("Tahoma"));
    // A size in pixels matches the fixed coordinates below; a point size would vary with the
    // screen's resolution and could outgrow the boxes.
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(464, 333);

    PageControl1 = new QTabWidget(this);
    PageControl1->setGeometry(4, 4, 456, 290);
    PageControl1->addTab(createGeneralPage(), QStringLiteral("Общие"));
    PageControl1->addTab(createViewPage(), QStringLiteral("Вид"));
    PageControl1->addTab(createNetworkPage(), QStringLiteral("Сеть"));
    PageControl1->addTab(createExtraPage(), QStringLiteral("Дополнительно"));

    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setGeometry(300, 302, 75, 25);
    // Enter presses this button from most controls, including the text boxes, which matters for
    // the port check in Button2Click().
    Button2->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Отмена"), this);
    Button1->setGeometry(382, 302, 75, 25);
    connect(Button2, &QPushButton::clicked, this, &TOptionsF::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    // The two calls reach controls on all four pages, so the pages come first. In the opposite
    // order the file would load silently, and the host would never learn where it differs from the
    // initial states.
    connectRules();
    FormCreate();
}

TOptionsF::~TOptionsF()
{
    // The controls are child widgets that the base destructor deletes later, so their values can
    // still be read here.
    FormDestroy();
}

QWidget* TOptionsF::createGeneralPage()
{
    auto* page = new QWidget;
    title(page, QStringLiteral("Действие при запуске"), 12, 10);
    ComboBox1 = textList(page,
                         {StartActionCaption(StartAction::HomePage), StartActionCaption(StartAction::LastPage),
                          StartActionCaption(StartAction::EmptyPage)},
                         0);
    ComboBox1->setGeometry(12, 28, 300, 22);

    title(page, QStringLiteral("Домашняя страница"), 12, 60);
    Edit1 = edit(page, new QLineEdit, 12, 78, 330);
    Button3 = new QPushButton(QStringLiteral("Применить"), page);
    Button3->setGeometry(350, 76, 85, 25);

    CheckBox10 = checkBox(page, QStringLiteral("Звуки в страницах"), true, 12, 112);
    CheckBox11 = checkBox(page, QStringLiteral("Использовать Veltrane как браузер по умолчанию"), false, 12, 134);
    CheckBox14 = checkBox(page, QStringLiteral("Игнорировать ошибки скриптов"), true, 12, 156);

    auto* defaultLabel = new QLabel(QStringLiteral("Браузер по умолчанию:"), page);
    setGrey(defaultLabel);
    defaultLabel->move(12, 200);
    DefBrowserCaption = new QLabel(page);
    QFont bold = DefBrowserCaption->font();
    bold.setBold(true);
    DefBrowserCaption->setFont(bold);
    DefBrowserCaption->setGeometry(12, 218, 395, 16);
    return page;
}

QWidget* TOptionsF::createViewPage()
{
    auto* page = new QWidget;
    PageControl2 = new QTabWidget(page);
    PageControl2->setDocumentMode(true);
    // Drawn as flat buttons: the selected page's button looks pressed.
    PageControl2->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid transparent; border-radius: 2px; padding: 3px 10px; margin: 2px; }"
        "QTabBar::tab:hover { border-color: palette(mid); }"
        "QTabBar::tab:selected { border-color: palette(dark); background: palette(midlight); }"
        "QTabWidget::pane { border: none; }"));
    PageControl2->setGeometry(4, 4, 444, 254);
    PageControl2->addTab(createButtonsPage(), QStringLiteral("Кнопки"));
    PageControl2->addTab(createProgressPage(), QStringLiteral("Шкала прогресса"));
    PageControl2->addTab(createOtherPage(), QStringLiteral("Другое"));
    return page;
}

QWidget* TOptionsF::createButtonsPage()
{
    auto* page = new QWidget;
    title(page, QStringLiteral("Кнопки панели навигации"), 8, 8);
    CheckBox1 = checkBox(page, QStringLiteral("Назад"), true, 8, 28);
    CheckBox2 = checkBox(page, QStringLiteral("Стоп"), true, 8, 48);
    CheckBox3 = checkBox(page, QStringLiteral("Обновить"), true, 8, 68);
    CheckBox4 = checkBox(page, QStringLiteral("Вперед"), true, 8, 88);
    CheckBox5 = checkBox(page, QStringLiteral("Домашняя страница"), true, 8, 108);
    // Stands between CheckBox5 and CheckBox6 on the page (128 against 108 and 148), so the numbers
    // of the boxes do not follow their positions.
    CheckBox8 = checkBox(page, QStringLiteral("Разделитель"), true, 8, 128);
    setGrey(CheckBox8);
    CheckBox6 = checkBox(page, QStringLiteral("Переход"), true, 8, 148);
    CheckBox7 = checkBox(page, QStringLiteral("Поиск"), true, 8, 168);
    return page;
}

QWidget* TOptionsF::createProgressPage()
{
    auto* page = new QWidget;
    title(page, QStringLiteral("Шкала прогресса"), 8, 8);
    CheckBox9 = checkBox(page, QStringLiteral("Отображать"), true, 8, 28);
    CheckBox12 = checkBox(page, QStringLiteral("Показывать текст"), true, 8, 48);
    auto* sizeLabel = new QLabel(QStringLiteral("Размер:"), page);
    sizeLabel->move(8, 76);
    // These texts are matched exactly in ComboBox2Change() and stored as they are in the ini file.
    // Item 2 is also the fallback in FormCreate(); change the wording in all of these places
    // together.
    ComboBox2 = textList(page,
                         {QStringLiteral("Компактный"), QStringLiteral("Маленький"), QStringLiteral("Средний"),
                          QStringLiteral("Большой")},
                         2);
    ComboBox2->setGeometry(8, 92, 160, 22);
    return page;
}

QRadioButton* TOptionsF::addEngine(QWidget* page, const QString& caption, int y)
{
    // Radio buttons exclude one another by sharing a parent, so all engines must be added to the
    // same page.
    auto* button = new QRadioButton(caption, page);
    button->move(8, y);
    return button;
}

QWidget* TOptionsF::createOtherPage()
{
    auto* page = new QWidget;
    title(page, QStringLiteral("Панель поиска"), 8, 8);
    CheckBox13 = checkBox(page, QStringLiteral("Отображать"), true, 8, 28);
    auto* engineLabel = new QLabel(QStringLiteral("Поисковая система:"), page);
    engineLabel->move(8, 56);
    RadioButton1 = addEngine(page, QStringLiteral("Google"), 74);
    RadioButton2 = addEngine(page, QStringLiteral("Yahoo!"), 94);
    RadioButton3 = addEngine(page, QStringLiteral("MSN"), 114);
    RadioButton4 = addEngine(page, QStringLiteral("Microsoft"), 134);
    RadioButton1->setChecked(true);

    Label5 = new QLabel(QStringLiteral("Google"), page);
    setGrey(Label5);
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label5->setGeometry(340, 8, 90, 17);
    Image3 = new PictureBox(page);
    Image3->setGeometry(0, 0, 17, 17);
    Image3->setPicture(EnginePictures::Google());
    Image3->hide();
    Image2 = new PictureBox(page);
    Image2->setGeometry(0, 0, 16, 9);
    Image2->setPicture(EnginePictures::Yahoo());
    Image2->setTransparent(true);
    Image2->hide();
    Image1 = new PictureBox(page);
    Image1->setGeometry(318, 8, 17, 17);
    Image1->setPicture(Image3->picture());
    return page;
}

QWidget* TOptionsF::createNetworkPage()
{
    auto* page = new QWidget;
    title(page, QStringLiteral("Настройка прокси"), 12, 10);
    (new QLabel(QStringLiteral("Адрес:"), page))->move(12, 36);
    Edit2 = edit(page, new QLineEdit, 130, 32, 250);
    (new QLabel(QStringLiteral("Порт:"), page))->move(12, 64);
    Edit3 = new PortEdit(page);
    Edit3->setGeometry(130, 60, 80, 21);
    // The same port that FormCreate() falls back to when the file has none.
    Edit3->setNumberText(QStringLiteral("80"));
    (new QLabel(QStringLiteral("Имя пользователя:"), page))->move(12, 92);
    Edit4 = edit(page, new QLineEdit, 130, 88, 250);
    (new QLabel(QStringLiteral("Пароль:"), page))->move(12, 120);
    Edit5 = edit(page, new QLineEdit, 130, 116, 250);
    Edit5->setEchoMode(QLineEdit::Password);
    Edit5->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    return page;
}

QWidget* TOptionsF::createExtraPage()
{
    auto* page = new QWidget;
    title(page, QStringLiteral("Звуки"), 12, 10);
    // No rule is connected to this box; its state is loaded and saved under "Sounds".
    CheckBox15 = checkBox(page, QStringLiteral("Использовать"), true, 12, 30);
    title(page, QStringLiteral("Кэш"), 12, 64);
    Button4 = new QPushButton(QStringLiteral("Очистить кэш"), page);
    Button4->setGeometry(12, 84, 110, 25);
    return page;
}

// Rules ------------------------------------------------------------------------

void TOptionsF::connectRules()
{
    using Item = OptionsHost::BarItem;
    const auto visibility = [this](QCheckBox* box, Item item) {
        // The slot copies `item`, as it runs long after this function has returned. `box` is
        // needed only for the connection.
        connect(box, &QCheckBox::toggled, this, [this, item](bool on) { m_host.setBarItemVisible(item, on); });
    };
    visibility(CheckBox1, Item::Back);
    visibility(CheckBox2, Item::Stop);
    visibility(CheckBox3, Item::Refresh);
    visibility(CheckBox4, Item::Forward);
    visibility(CheckBox5, Item::Home);
    visibility(CheckBox6, Item::Go);
    visibility(CheckBox7, Item::Search);
    visibility(CheckBox8, Item::Separator);
    visibility(CheckBox9, Item::ProgressPanel);
    connect(CheckBox12, &QCheckBox::toggled, this, [this](bool on) { m_host.setProgressTextShown(on); });
    connect(CheckBox13, &QCheckBox::toggled, this, [this](bool on) {
        // CheckBox7 sets Item::Search too, so whichever of the two boxes changed last decides. On
        // loading, this box comes later in the table: "BGo" true with "SearchPanel" false ends
        // with the button hidden.
        m_host.setBarItemVisible(Item::SearchPanel, on);
        m_host.setBarItemVisible(Item::Search, on);
    });

    for (QRadioButton* button : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        connect(button, &QRadioButton::toggled, this, [this, button](bool on) {
            // Changing the engine emits toggled twice, once for the button going off and once for
            // the one going on; only the latter counts. A file that selects no engine therefore
            // leaves the label and picture as they were.
            if (on)
                selectEngine(button);
        });
    // Emitted for typed text as well as for a chosen item, so the rule runs at each edit.
    connect(ComboBox2, &QComboBox::currentTextChanged, this, &TOptionsF::ComboBox2Change);
    connect(CheckBox10, &QCheckBox::toggled, this, [this](bool on) {
        // Inverted, because the box says that sounds play while the view is told whether they are
        // muted.
        onActiveView([on](BrowserView& view) { view.setPageSoundsMuted(!on); });
    });
    connect(CheckBox11, &QCheckBox::toggled, this, [this](bool on) {
        onActiveView([on](BrowserView& view) { view.setRegisterAsBrowser(on); });
    });
    connect(CheckBox14, &QCheckBox::toggled, this, [this](bool on) {
        onActiveView([on](BrowserView& view) {
            view.setScriptErrorAction(on ? BrowserView::ScriptErrorAction::Continue
                                         : BrowserView::ScriptErrorAction::AskUser);
        });
    });
    connect(Button3, &QPushButton::clicked, this, &TOptionsF::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TOptionsF::Button4Click);
}

void TOptionsF::onActiveView(const std::function<void(BrowserView&)>& rule)
{
    // Without an active view the rule is dropped, not kept for later. Other open views are not
    // told either, so these settings reach just the view that is active at the moment of the
    // change.
    if (BrowserView* view = m_host.activeView())
        rule(*view);
}

void TOptionsF::Button3Click()
{
    const KeyStoreStatus status = EngineHomePage::Write(m_platform.keys, Edit1->text());
    if (!status.isOk())
        m_platform.dialogs.message(this, status.message(), Dialogs::Icon::Error);
}

void TOptionsF::selectEngine(QRadioButton* selected)
{
    Label5->setText(selected->text());
    // Only the Yahoo picture is drawn without its white background. RadioButton3 and RadioButton4
    // have no picture, so an empty pixmap clears the previous one.
    Image1->setTransparent(selected == RadioButton2);
    if (selected == RadioButton1)
        Image1->setPicture(Image3->picture());
    else if (selected == RadioButton2)
        Image1->setPicture(Image2->picture());
    else
        Image1->setPicture(QPixmap());
}

StartAction TOptionsF::startAction() const
{
    return StartActionOf(ComboBox1->currentText());
}

// Looks the text up among the four known sizes: "Средний" gives a panel of 126 and an inner width
// of 124. Any other text, such as a half-typed word, matches nothing and leaves the widths as they
// are.
void TOptionsF::ComboBox2Change()
{
    struct Size {
        const char16_t* text;
        int panel;
    };
    // UTF-16 literals let the table be a compile-time constant, which QString members would not
    // allow.
    static constexpr Size Sizes[] = {
        {u"Компактный", 60}, {u"Маленький", 102}, {u"Средний", 126}, {u"Большой", 190}};
    const QString text = ComboBox2->currentText();
    for (const Size& size : Sizes) {
        if (text == QString::fromUtf16(size.text))
            m_host.setProgressWidths(size.panel, size.panel - 2);
    }
}

// Settings.ini --------------------------------------------------------------

std::vector<TOptionsF::BoolSetting> TOptionsF::boolSettings() const
{
    // The order of the file. BSep, BGo and BSearch belong to the boxes
    // "Переход", "Поиск" and "Разделитель": stored files rely on it.
    return {
        {CheckBox1, "BBack", true},        {CheckBox2, "BStop", true},
        {CheckBox3, "BRefresh", true},     {CheckBox4, "BForward", true},
        {CheckBox5, "BHome", true},        {CheckBox6, "BSep", true},
        {CheckBox7, "BGo", true},          {CheckBox8, "BSearch", true},
        {CheckBox9, "ProgressBar", true},  {CheckBox10, "SoundsPage", true},
        {CheckBox11, "DefaultBrowser", false}, {CheckBox12, "ShowText", true},
        {CheckBox13, "SearchPanel", true}, {CheckBox14, "IgnoreErrors", true},
        {CheckBox15, "Sounds", true},
        {RadioButton1, "S1", true},        {RadioButton2, "S2", false},
        {RadioButton3, "S3", false},       {RadioButton4, "S4", false},
    };
}

void TOptionsF::FormCreate()
{
    const std::unique_ptr<ProfileIni> ini = m_platform.inis.open(m_paths.settingsIni());
    const auto text = [&](const char* key, const QString& fallback) {
        return ini->readString(Section, QString::fromLatin1(key), fallback);
    };
    // Setting a control runs its rule, as a click would.
    for (const BoolSetting& setting : boolSettings())
        loadButton(setting.control, ReadIniBool(*ini, Section, QString::fromLatin1(setting.key), setting.fallback,
                                                IniNumberRule::Plain));
    Edit1->setText(text("HomePage", QString()));
    Edit2->setText(text("ProxyAdress", QString()));
    Edit3->setNumberText(text("ProxyPort", QStringLiteral("80")));
    Edit4->setText(text("ProxyUser", QString()));
    Edit5->setText(UnsealPassword(m_platform.protection, text("ProxyPassword", QString())));
    ComboBox1->setEditText(text("ActionOnStart", StartActionCaption(StartAction::HomePage)));
    ComboBox2->setEditText(text("SizeProgressBar", QStringLiteral("Средний")));
    ComboBox2Change();
    // The stored proxy serves the whole run, from the first page on.
    ProxySettings proxy;
    proxy.Address = Edit2->text();
    proxy.Port = proxyPort().value_or(0);
    proxy.UserName = Edit4->text();
    proxy.Password = Edit5->text();
    applyProxy(proxy);

    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);
}

// Clears the visited links and the cookies together with the HTTP cache, at once and without a
// question.
void TOptionsF::Button4Click()
{
    // The engine takes other work badly while it clears its cache: that goes last.
    m_platform.views.clearVisitedLinks();
    m_platform.views.clearCookies();
    m_platform.views.clearHttpCache();
}

void TOptionsF::Button2Click()
{
    BrowserView* view = m_host.activeView();
    ProxySettings proxy = view ? view->proxySettings() : ProxySettings();
    proxy.Address = Edit2->text();
    if (view)
        view->setProxySettings(proxy);
    // Enter presses OK while the port box keeps the focus, so its text can
    // still be empty here.
    const std::optional<int> port = proxyPort();
    if (!port) {
        m_platform.dialogs.message(this, QStringLiteral("'%1' is not a valid integer value").arg(Edit3->text()),
                                   Dialogs::Icon::Error);
        return;
    }
    proxy.Port = *port;
    proxy.UserName = Edit4->text();
    proxy.Password = Edit5->text();
    if (view)
        view->setProxySettings(proxy);
    applyProxy(proxy);
    accept();
    // What OK confirmed must survive a crash of the run, so it is on disk now
    // and not only at shutdown.
    saveSettings();
}

// Empty for text that is not a decimal integer, such as "". The range is not checked here: "70000"
// gives 70000, passes the check in Button2Click(), and is turned away for the URL service only in
// applyProxy().
std::optional<int> TOptionsF::proxyPort() const
{
    bool converted = false;
    const int port = Edit3->text().toInt(&converted, 10);
    return converted ? std::optional<int>(port) : std::nullopt;
}

void TOptionsF::applyProxy(const ProxySettings& proxy)
{
    // The views' factory gets the settings unchanged; trimming and the range check below are for
    // the URL service alone.
    m_platform.views.applyProxy(proxy);
    UrlProxy urlProxy;
    // The same rule as the engine's: no address or no usable port, no proxy.
    if (!proxy.Address.trimmed().isEmpty() && proxy.Port >= 1 && proxy.Port <= 65535) {
        urlProxy.host = proxy.Address.trimmed();
        urlProxy.port = proxy.Port;
        urlProxy.user = proxy.UserName;
        urlProxy.password = proxy.Password;
    }
    // Called with the empty UrlProxy too, so that clearing the address replaces a proxy set
    // earlier in the run.
    m_platform.urls.SetProxy(urlProxy);
}

void TOptionsF::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the dialog on a plain Escape; swallowing the key leaves that to the
    // cancel button and the window frame. Everything else goes on to QDialog, which also turns
    // Enter into a press of the default button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TOptionsF::showEvent(QShowEvent* event)
{
    // A window restored by the desktop is no new showing.
    if (!event->spontaneous()) {
        // Placed and refreshed at each showing, since the same dialog object can be hidden and
        // shown again with values that have changed meanwhile.
        CentreOnScreen(*this);
        FormShow();
    }
    QDialog::showEvent(event);
}

void TOptionsF::FormShow()
{
    Edit1->setText(EngineHomePage::Read(m_platform.keys));
    onActiveView([this](BrowserView& view) { CheckBox11->setChecked(view.RegisterAsBrowser()); });
    const QString browser = m_platform.shell.defaultWebBrowser();
    DefBrowserCaption->setText(browser.isEmpty() ? QStringLiteral("No default browser was found") : browser);
}

void TOptionsF::FormDestroy()
{
    saveSettings();
}

void TOptionsF::saveSettings()
{
    const std::unique_ptr<ProfileIni> ini = m_platform.inis.open(m_paths.settingsIni());
    const auto text = [&](const char* key, const QString& value) {
        ini->writeString(Section, QString::fromLatin1(key), value);
    };
    for (const BoolSetting& setting : boolSettings())
        WriteIniBool(*ini, Section, QString::fromLatin1(setting.key), setting.control->isChecked());
    text("HomePage", Edit1->text());
    text("ProxyAdress", Edit2->text());
    text("ProxyPort", Edit3->text());
    text("ProxyUser", Edit4->text());
    // Without a sealing key the password is not stored rather than stored in clear.
    const std::optional<QString> password = SealPassword(m_platform.protection, Edit5->text());
    text("ProxyPassword", password.value_or(QString()));
    text("ActionOnStart", ComboBox1->currentText());
    text("SizeProgressBar", ComboBox2->currentText());
    if (!ini->save())
        m_platform.dialogs.message(nullptr, QStringLiteral("Unable to write to %1").arg(ini->path()),
                                   Dialogs::Icon::Error);
}
