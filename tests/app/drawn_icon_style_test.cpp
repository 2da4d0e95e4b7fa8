/*
 * Renders standard icons to images and checks them pixel by pixel. The theme name decides which
 * path the style takes: under "hicolor" it draws its own shapes for the icons in Drawn, and under
 * a named desktop theme it hands them to its base style. The theme is global to the process, so
 * ThemeScope has to be alive before an icon is requested and puts the old name back at the end of
 * its block.
 */
#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

#include "app/drawn_icon_style.h"

namespace {

// Sets the icon theme for one test and restores it afterwards.
class ThemeScope {
public:
    explicit ThemeScope(const QString& theme) : m_saved(QIcon::themeName()) { QIcon::setThemeName(theme); }
    ~ThemeScope() { QIcon::setThemeName(m_saved); }

private:
    QString m_saved;
};

QImage imageOf(const QIcon& icon, int side, QIcon::Mode mode = QIcon::Normal)
{
    // One fixed pixel format, so that two images can be compared with == and read with qAlpha.
    return icon.pixmap(side, side, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

const QStyle::StandardPixmap Drawn[] = {
    QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
    QStyle::SP_ArrowBack, QStyle::SP_ArrowForward, QStyle::SP_BrowserStop, QStyle::SP_BrowserReload,
    QStyle::SP_DirHomeIcon, QStyle::SP_CommandLink, QStyle::SP_FileDialogContentsView, QStyle::SP_FileLinkIcon,
};

TEST(DrawnIconStyleTest, DrawsTheBarIconsOnATransparentGroundAndGreysThemWhenDisabled)
{
    const ThemeScope noTheme(QStringLiteral("hicolor"));
    DrawnIconStyle style;
    for (const QStyle::StandardPixmap which : Drawn) {
        SCOPED_TRACE(int(which));
        const QIcon icon = style.standardIcon(which);
        ASSERT_FALSE(icon.isNull());
        for (const int side : {16, 24}) {
            const QImage normal = imageOf(icon, side);
            ASSERT_EQ(normal.size(), QSize(side, side));
            int opaque = 0;
            int clear = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const int alpha = qAlpha(normal.pixel(x, y));
                    opaque += alpha == 255;
                    clear += alpha == 0;
                }
            // The limits grow with the area: at 16 pixels more than 6 must be opaque and more than
            // 51 clear, at 24 more than 14 and 115. This catches both an empty picture and a
            // filled ground.
            EXPECT_GT(opaque, side * side / 40);
            EXPECT_GT(clear, side * side / 5);

            const QImage disabled = imageOf(icon, side, QIcon::Disabled);
            EXPECT_NE(disabled, normal);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const QRgb pixel = disabled.pixel(x, y);
                    // Grey means equal red, green and blue; partly transparent edge pixels are
                    // left out of the check.
                    if (qAlpha(pixel) == 255) {
                        ASSERT_TRUE(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel)) << x << "," << y;
                    }
                }
        }
    }
    // The mirrored and turned shapes are not their originals.
    EXPECT_NE(imageOf(style.standardIcon(QStyle::SP_ArrowBack), 24),
              imageOf(style.standardIcon(QStyle::SP_ArrowForward), 24));
    EXPECT_NE(imageOf(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton), 16),
              imageOf(style.standardIcon(QStyle::SP_ToolBarVerticalExtensionButton), 16));
}

TEST(DrawnIconStyleTest, LeavesOtherIconsAndEveryIconUnderADesktopThemeToTheBaseStyle)
{
    DrawnIconStyle style;
    // Compares rendered pixels, because two QIcon objects give no useful equality of their own.
    const auto sameAsBase = [&](QStyle::StandardPixmap which) {
        return imageOf(style.standardIcon(which), 24) == imageOf(style.baseStyle()->standardIcon(which), 24);
    };
    {
        const ThemeScope noTheme(QStringLiteral("hicolor"));
        EXPECT_TRUE(sameAsBase(QStyle::SP_MessageBoxWarning));
        EXPECT_FALSE(sameAsBase(QStyle::SP_ArrowBack));
    }
    const ThemeScope theme(QStringLiteral("SomeDesktopTheme"));
    EXPECT_TRUE(sameAsBase(QStyle::SP_ArrowBack));
    EXPECT_TRUE(sameAsBase(QStyle::SP_ToolBarHorizontalExtensionButton));
}

} // namespace
