/*
 * Answers requests for standard icons with drawn ones when the desktop has no icon theme. shapeOf
 * decides which icons have a drawing, and a request without one goes on to the base style.
 */
#include "app/drawn_icon_style.h"

#include <optional>

#include "app/drawn_icon.h"
#include "platform/desktop/theme_icon.h"

namespace {

// An empty result means that there is no drawing, and the caller must ask the base style.
std::optional<DrawnIcon::Shape> shapeOf(QStyle::StandardPixmap icon)
{
    switch (icon) {
    case QStyle::SP_ToolBarHorizontalExtensionButton:
        return DrawnIcon::Shape::MoreRight;
    case QStyle::SP_ToolBarVerticalExtensionButton:
        return DrawnIcon::Shape::MoreDown;
    case QStyle::SP_ArrowBack:
        return DrawnIcon::Shape::Back;
    case QStyle::SP_ArrowForward:
        return DrawnIcon::Shape::Forward;
    case QStyle::SP_BrowserStop:
        return DrawnIcon::Shape::Stop;
    case QStyle::SP_BrowserReload:
        return DrawnIcon::Shape::Reload;
    case QStyle::SP_DirHomeIcon:
        return DrawnIcon::Shape::Home;
    case QStyle::SP_CommandLink:
        return DrawnIcon::Shape::Go;
    case QStyle::SP_FileDialogContentsView:
        return DrawnIcon::Shape::Search;
    case QStyle::SP_FileLinkIcon:
        return DrawnIcon::Shape::Link;
    default:
        return std::nullopt;
    }
}

} // namespace

QIcon DrawnIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (!DesktopHasIconTheme()) {
        // QIcon takes ownership of the engine. With an icon theme present this step is skipped,
        // even for icons that have a drawing.
        if (const std::optional<DrawnIcon::Shape> shape = shapeOf(icon))
            return QIcon(new DrawnIcon(*shape));
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}
