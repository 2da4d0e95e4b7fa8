#pragma once

class QWidget;

// Places a window at the centre of the available area of its screen: the
// screen of its parent's window, else the primary screen. Its frame counts
// once the window has been shown; before that the desktop has not said.
void CentreOnScreen(QWidget& window);
