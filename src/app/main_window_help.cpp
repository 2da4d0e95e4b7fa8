// The main window's help commands that reach the About box.
#include "about/about_dialog.h"
#include "app/app.h"
#include "app/main_window.h"

void TForm1::N35Click()
{
    m_app.about().Button2Click();
}

void TForm1::About1Click()
{
    m_app.about().exec();
}
