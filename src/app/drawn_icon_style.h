#pragma once

#include <QProxyStyle>

// The application's style, with the standard icons of the browser's bars
// drawn (DrawnIcon) where the desktop has no icon theme. The style's own
// ones would search the theme and load every image format plugin the first
// time, which is a good part of the start-up, for pictures of the same kind.
// Every other icon and all drawing stay the base style's.
class DrawnIconStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
