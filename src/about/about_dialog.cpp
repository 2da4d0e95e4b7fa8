/*
 * Builds a fixed-size About window by hand-placed coordinates: a white header, a column of text
 * lines and links, and a bottom panel with two buttons. The constructor creates these in turn,
 * while the picture waits for the first show. Clicks leave through the platform's shell: the links
 * open an address directly, and the report button first asks for a mail handler, then opens a
 * letter built from the version and build labels on display.
 */
#include "about/about_dialog.h"

#include <QIcon>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrlQuery>

#include "about/link_label.h"
#include "platform/desktop/dialogs.h"
#include "platform/desktop/screen_centre.h"
#include "platform/desktop/shell.h"
#include "platform/platform.h"

namespace {

const QString SubjectStart = QStringLiteral("Ошибка приложения Veltrane. ");
const QString BodyGreeting = QStringLiteral("Уважаемый автор программы Veltrane!");
const QString BodyText = QStringLiteral("Мною была обнаружена ошибка. Адрес ошибки - ...");
const QString ReportFailed = QStringLiteral("Авто метод потерпел неудачу.");

// Plain text keeps markup characters in the given strings literal. The size is adjusted after the
// font is set, because callers place the next item by this label's geometry.
QLabel* label(QWidget* parent, const QString& text, int x, int y, bool bold = false)
{
    auto* line = new QLabel(text, parent);
    line->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = line->font();
        font.setBold(true);
        line->setFont(font);
    }
    line->move(x, y);
    line->adjustSize();
    return line;
}

// As a query value: every character but the unreserved ones encoded, so
// "&", "=", "+" and "#" in a label's text stay part of that value.
QString queryValue(const QString& text)
{
    // Percent-encoding yields only ASCII, so Latin-1 loses nothing: "&" becomes "%26", and a
    // Cyrillic letter becomes the escapes of its UTF-8 bytes.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The application's 32 x 32 picture: the installed icon, else a blue disc
// with a white "V" in its colours.
QPixmap applicationPicture()
{
    const QIcon installed = QIcon::fromTheme(QStringLiteral("veltrane"));
    if (!installed.isNull())
        return installed.pixmap(32, 32);
    QPixmap picture(32, 32);
    // A new pixmap has undefined contents, so it is cleared before the disc is drawn; otherwise
    // the corners could show garbage.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 128, 255));
    painter.drawEllipse(1, 1, 30, 30);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("V"));
    return picture;
}

} // namespace

// The dialog's font is set before any child is made, since the labels inherit it and measure
// themselves with it. The header covers rows 0 to 40, the lines start at 44 and the bottom panel
// begins at 189 - 37 = 152, so a further line must fit between them. Centring comes last, when the
// size is fixed.
TAboutF::TAboutF(Platform& platform, QWidget* mainWindow, const MakerInfo& maker)
    : m_platform(platform), m_mainWindow(mainWindow), m_maker(maker)
{
    setWindowTitle(QStringLiteral("О программе"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(373, 189);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

    createHeader()->setGeometry(0, 0, 373, 41);
    createLines();
    createBottom()->setGeometry(0, 189 - 37, 373, 37);
    CentreOnScreen(*this);
}

QWidget* TAboutF::createHeader()
{
    auto* header = new QFrame(this);
    // A child widget does not paint its own background by default; without this the white palette
    // colour would have no effect.
    header->setAutoFillBackground(true);
    QPalette colours = header->palette();
    colours.setColor(QPalette::Window, Qt::white);
    header->setPalette(colours);

    auto* name = new QLabel(QStringLiteral("Veltrane"), header);
    QFont big(QStringLiteral("Tahoma"));
    big.setPixelSize(21);
    big.setBold(true);
    name->setFont(big);
    QPalette blue = name->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 128, 255));
    name->setPalette(blue);
    name->move(10, 8);
    name->adjustSize();

    m_picture = new QLabel(header);
    m_picture->setGeometry(373 - 32 - 8, 4, 32, 32);
    return header;
}

void TAboutF::showEvent(QShowEvent* event)
{
    // The picture is looked up or drawn on the first show only; later shows find the pixmap set
    // and keep it.
    if (m_picture->pixmap().isNull())
        m_picture->setPixmap(applicationPicture());
    QDialog::showEvent(event);
}

void TAboutF::createLines()
{
    // One line under the other, from the header down to the bottom panel.
    const int left = 10;
    int top = 44;
    // QRect's bottom is the last row inside, hence the + 1: a line at 44 with height 13 ends at
    // 56, and the next starts at 57. The lambda changes top by reference, so each call moves
    // everything created after it.
    const auto next = [&top](const QWidget* line) { top = line->geometry().bottom() + 1; };

    const QLabel* version = label(this, QStringLiteral("Версия - "), left, top);
    // The value sits 4 pixels right of its caption on the same row, and only the caption moves top
    // on. Label4 and Label11 are kept because errorReportAddress() reads their text.
    Label4 = label(this, QStringLiteral("1.0 beta"), version->geometry().right() + 4, top, true);
    next(version);
    const QLabel* build = label(this, QStringLiteral("Сборка - "), left, top);
    Label11 = label(this, QStringLiteral("107"), build->geometry().right() + 4, top);
    next(build);
    next(label(this, m_maker.author, left, top));
    next(label(this, m_maker.messenger, left, top));
    Label6 = new TLinkLabel(m_maker.email, this);
    Label6->move(left, top);
    Label6->adjustSize();
    connect(Label6, &TLinkLabel::clicked, this, &TAboutF::Label6Click);
    next(Label6);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    // Two rows of gap and two of line: with top at 120 the separator fills 122 and 123, and next()
    // gives 124.
    separator->setGeometry(left, top + 2, 353, 2);
    next(separator);

    next(label(this, m_maker.maker, left, top + 2, true));
    Label9 = new TLinkLabel(m_maker.site, this);
    Label9->move(left, top);
    Label9->adjustSize();
    connect(Label9, &TLinkLabel::clicked, this, &TAboutF::Label9Click);
}

QWidget* TAboutF::createBottom()
{
    auto* bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::StyledPanel);
    Button2 = new QPushButton(QStringLiteral("Сообщить об ошибке"), bottom);
    Button2->setGeometry(8, 6, 130, 25);
    // In a dialog, an auto-default button becomes the default when it gets focus; turning that off
    // keeps Enter on the close button.
    Button2->setAutoDefault(false);
    Button1 = new QPushButton(QStringLiteral("Закрыть"), bottom);
    Button1->setGeometry(373 - 8 - 75, 6, 75, 25);
    Button1->setDefault(true);
    connect(Button2, &QPushButton::clicked, this, &TAboutF::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    return bottom;
}

QUrl TAboutF::errorReportAddress() const
{
    // Gives "... 1.0 beta 107" after the fixed start, so changing either label's text also changes
    // the subject of the report.
    const QString subject = SubjectStart + Label4->text() + QLatin1Char(' ') + Label11->text();
    const QString body = BodyGreeting + QStringLiteral("\r\n") + BodyText;
    QUrlQuery query;
    // Values go in already encoded, since QUrlQuery leaves characters such as "+" as they are; the
    // body's line break travels as "%0D%0A".
    query.setQueryItems({{QStringLiteral("subject"), queryValue(subject)},
                         {QStringLiteral("body"), queryValue(body)}});
    QUrl address;
    address.setScheme(QStringLiteral("mailto"));
    address.setPath(m_maker.email);
    address.setQuery(query);
    return address;
}

void TAboutF::Button2Click()
{
    // Starting the desktop's opener proves nothing: without a program for
    // mail addresses it opens nothing, so the desktop is asked first.
    m_platform.shell.schemeHandler(QStringLiteral("mailto"), this, [this](const QString& handler) {
        // An empty handler skips the opening attempt, and both failures end in the same message.
        // The dialog may be hidden by the time the answer comes, so the message then belongs to
        // the main window.
        if (handler.isEmpty() || !m_platform.shell.openUrl(errorReportAddress()))
            m_platform.dialogs.message(isVisible() ? this : m_mainWindow, ReportFailed, Dialogs::Icon::Information);
    });
}

// A link click only hands its address to the desktop: whether the desktop
// took it is not shown, and the link's text stays there to read.
void TAboutF::Label6Click()
{
    // Opens a blank letter to the same address, without the subject and body that the report
    // button adds.
    static_cast<void>(m_platform.shell.openUrl(QUrl(QStringLiteral("mailto:") + m_maker.email)));
}

void TAboutF::Label9Click()
{
    // The site text is parsed as it stands, with no scheme added, so it has to be a full address.
    static_cast<void>(m_platform.shell.openUrl(QUrl(m_maker.site)));
}
