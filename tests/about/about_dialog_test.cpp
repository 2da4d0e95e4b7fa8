// The About box: layout, hover colours, the two links, and the error-report
// mail with its failure message.
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "about/about_dialog.h"
#include "about/link_label.h"
#include "app/app.h"
#include "app/main_window.h"
#include "support/fake_platform.h"

namespace {

const QString Subject = QStringLiteral("Ошибка приложения Veltrane. 1.0 beta 107");
const QString Body = QStringLiteral("Уважаемый автор программы Veltrane!\r\n"
                                    "Мною была обнаружена ошибка. Адрес ошибки - ...");
const QString Failure = QStringLiteral("Авто метод потерпел неудачу.");

// The box is built from `fake.platform` and `maker`, so both must stay declared above it: members
// are constructed in this order and destroyed in reverse.
class AboutTest : public ::testing::Test {
protected:
    // The addresses asked of the shell, in order. Requests refused through setFailOpen are listed
    // too, and the tests below count on that.
    QList<QUrl> opened() const
    {
        QList<QUrl> result;
        for (const RecordingShell::Request& request : fake.shell.requests())
            result << request.address;
        return result;
    }

    FakePlatform fake;
    MakerInfo maker;
    TAboutF about{fake.platform, nullptr, maker};
};

TEST_F(AboutTest, TheBoxShowsProductVersionBuildAndItsButtons)
{
    EXPECT_EQ(about.windowTitle(), "О программе");
    EXPECT_EQ(about.size(), QSize(373, 189));
    EXPECT_EQ(about.Label4->text(), "1.0 beta");
    EXPECT_TRUE(about.Label4->font().bold());
    EXPECT_EQ(about.Label11->text(), "107");
    EXPECT_EQ(about.Label6->text(), maker.email);
    EXPECT_EQ(about.Label9->text(), maker.site);
    EXPECT_EQ(about.Button2->text(), "Сообщить об ошибке");
    EXPECT_EQ(about.Button1->text(), "Закрыть");
    EXPECT_TRUE(about.Button1->isDefault());
    // Both corners are mapped to the dialog because x() is relative to a widget's own parent, and
    // the buttons need not share one.
    EXPECT_LT(about.Button2->mapTo(&about, QPoint()).x(), about.Button1->mapTo(&about, QPoint()).x());
    // Without showing the box first, the last check would pass even if the click did nothing.
    about.show();
    QTest::mouseClick(about.Button1, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
}

TEST_F(AboutTest, TheLinesRunFromTopToBottomBetweenTheTwoPanels)
{
    // Finds a label by its exact text. A missing one gives null, which stops the test at
    // ASSERT_TRUE in the loop below.
    const auto line = [this](const QString& text) -> QWidget* {
        for (QLabel* label : about.findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return nullptr;
    };
    QWidget* separator = nullptr;
    // QLabel derives from QFrame, so this search visits the labels as well; the HLine shape is
    // what singles out the separator.
    for (QFrame* frame : about.findChildren<QFrame*>())
        if (frame->frameShape() == QFrame::HLine)
            separator = frame;
    const QList<QWidget*> lines{line("Версия - "), line("Сборка - "), line(maker.author), line(maker.messenger),
                                about.Label6,       separator,         line(maker.maker),  about.Label9};
    // The first row the next item may use. An item at y 41 with height 13 has bottom() 53, so the
    // next must start at 54 or lower: touching is allowed, overlapping is not.
    int top = 41;  // below the header
    for (QWidget* item : lines) {
        ASSERT_TRUE(item);
        EXPECT_GE(item->y(), top) << item->metaObject()->className();
        top = item->geometry().bottom() + 1;
    }
    // By now `top` is the row after the last item, so that item may reach row 151 at most.
    EXPECT_LE(top, 189 - 37);  // above the bottom panel
    // Version and build follow their captions on the same line.
    EXPECT_EQ(about.Label4->y(), lines.at(0)->y());
    EXPECT_GT(about.Label4->x(), lines.at(0)->geometry().right());
    EXPECT_EQ(about.Label11->y(), lines.at(1)->y());
    EXPECT_GT(about.Label11->x(), lines.at(1)->geometry().right());
}

TEST_F(AboutTest, LinksTurnRedUnderTheMouseAndBlueWhenItLeaves)
{
    for (TLinkLabel* link : {about.Label6, about.Label9}) {
        EXPECT_EQ(link->colour(), QColor(Qt::blue));
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        // The events go straight to the link, so the test depends neither on the real pointer nor
        // on the box being shown. No button is held: hovering alone must change the colour.
        QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &move);
        EXPECT_EQ(link->colour(), QColor(Qt::red));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        EXPECT_EQ(link->colour(), QColor(Qt::blue));
    }
}

TEST_F(AboutTest, TheLinksOpenTheMakersAddressesAndReportNothingOnFailure)
{
    about.show();
    QTest::mouseClick(about.Label6, Qt::LeftButton);
    QTest::mouseClick(about.Label9, Qt::LeftButton);
    fake.shell.setFailOpen(true);
    // The third opening is the refused one. It still appears in the list below, while the message
    // list stays empty.
    about.Label6Click();
    EXPECT_EQ(opened(), (QList<QUrl>{QUrl("mailto:" + maker.email), QUrl(maker.site), QUrl("mailto:" + maker.email)}));
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
}

TEST_F(AboutTest, TheErrorReportIsAValidMailtoWithTheTextsEncodedAsUtf8)
{
    const QUrl address = about.errorReportAddress();
    ASSERT_TRUE(address.isValid());
    EXPECT_EQ(address.scheme(), "mailto");
    EXPECT_EQ(address.path(), maker.email);
    const QUrlQuery query(address);
    // The list comparison also fixes the order, subject before body, and rules out further query
    // items.
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded),
              (QList<std::pair<QString, QString>>{{"subject", Subject}, {"body", Body}}));
    // As the mail program receives it: ASCII only, the one line break as CR LF.
    const QString text = address.toString(QUrl::FullyEncoded);
    // %D0%9E and %D1%88 are the UTF-8 bytes of "О" and "ш", the first two letters of the subject.
    EXPECT_TRUE(text.startsWith("mailto:" + maker.email + "?subject=%D0%9E%D1%88")) << text.toStdString();
    EXPECT_TRUE(text.contains("Veltrane.%201.0%20beta%20107&body=")) << text.toStdString();
    EXPECT_EQ(text.count("%0D%0A"), 1);
    // Equal counts mean that each percent sign starts an escape of two upper-case hex digits, so
    // no bare one is left.
    EXPECT_EQ(text.count('%'), text.count(QRegularExpression("%[0-9A-F]{2}")));
    EXPECT_TRUE(text.endsWith("%20-%20...")) << text.toStdString();
    for (QChar c : text)
        EXPECT_LT(c.unicode(), 0x80);
}

TEST_F(AboutTest, LabelTextsThatHoldQuerySignsStayInTheSubject)
{
    // Left unescaped, "&" would end the subject, "#" would start a fragment, and "%0d" would
    // decode to a carriage return. All must come back as typed.
    about.Label4->setText(QStringLiteral("2.0 & b#c+d=e"));
    about.Label11->setText(QStringLiteral("%0d"));
    const QUrlQuery query(about.errorReportAddress());
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded),
              "Ошибка приложения Veltrane. 2.0 & b#c+d=e %0d");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), Body);
    EXPECT_FALSE(about.errorReportAddress().hasFragment());
}

TEST_F(AboutTest, AReportTheShellCannotOpenShowsTheFailureMessage)
{
    // With opening allowed, the first report leaves one request and no message. The second is
    // refused, which makes two requests but a single message.
    about.Button2Click();  // the box need not be on screen
    EXPECT_TRUE(fake.dialogs.messages.isEmpty());
    fake.shell.setFailOpen(true);
    about.show();
    QTest::mouseClick(about.Button2, Qt::LeftButton);
    EXPECT_EQ(fake.dialogs.messages, QStringList{Failure});
    EXPECT_EQ(opened(), (QList<QUrl>{about.errorReportAddress(), about.errorReportAddress()}));
}

// Starting the opener proves nothing: without a mail program the report
// fails before anything is opened.
TEST_F(AboutTest, WithoutAMailProgramTheReportFailsAndOpensNothing)
{
    // `handler` is the program registered for mailto, empty for none, and `opened` is the number
    // of requests expected. The last two rows both show the message, but only a refused start
    // leaves a request behind.
    const struct {
        const char* name;
        const char* handler;
        bool openFails;
        bool failure;
        int opened;
    } cases[] = {
        {"a mail program", "mail.desktop", false, false, 1},
        {"none", "", false, true, 0},
        {"a program the shell cannot start", "mail.desktop", true, true, 1},
    };
    for (const auto& c : cases) {
        // Each row gets its own platform and box, so messages and requests from one row cannot be
        // counted in the next.
        FakePlatform platform;
        TAboutF box(platform.platform, nullptr, maker);
        platform.shell.setSchemeHandler(QStringLiteral("mailto"), QString::fromUtf8(c.handler));
        platform.shell.setFailOpen(c.openFails);
        box.Button2Click();
        EXPECT_EQ(platform.dialogs.messages, c.failure ? QStringList{Failure} : QStringList()) << c.name;
        EXPECT_EQ(platform.shell.requests().size(), c.opened) << c.name;
    }
}

TEST(AboutFromTheMainWindow, HelpsReportIsTheButtonsReportAndShowsTheSameFailure)
{
    FakePlatform fake;
    AppPaths paths;
    paths.home = QStringLiteral("/fake/home");
    App app(fake.platform, paths, {QStringLiteral("veltrane")});
    // Triggered once with opening allowed and once refused: two requests must be recorded, but
    // only the second adds a message.
    app.mainWindow().N35->trigger();
    fake.shell.setFailOpen(true);
    app.mainWindow().N35->trigger();
    ASSERT_EQ(fake.shell.requests().size(), 2);
    // The expected address comes from the application's own box, so the menu item and the button
    // cannot drift apart unnoticed.
    EXPECT_EQ(fake.shell.requests().at(0).address, app.about().errorReportAddress());
    EXPECT_EQ(fake.shell.requests().at(1).address, app.about().errorReportAddress());
    EXPECT_EQ(fake.dialogs.messages, QStringList{Failure});
    EXPECT_FALSE(app.about().isVisible());  // the report does not show the box
}

} // namespace
