// The main window's search: the engine chosen in the settings dialog opens
// the search box's text in the active view.
#include <optional>

#include <QRadioButton>

#include "app/app.h"
#include "app/main_window.h"
#include "platform/desktop/dialogs.h"
#include "platform/engine/browser_view.h"
#include "platform/platform.h"
#include "search/search_box.h"
#include "search/search_engines.h"
#include "settings/options_dialog.h"

namespace {

// The engine of the selected radio button; none when none is selected.
std::optional<SearchEngines::Engine> chosenEngine(const TOptionsF& options)
{
    if (options.RadioButton1->isChecked())
        return SearchEngines::Engine::Google;
    if (options.RadioButton2->isChecked())
        return SearchEngines::Engine::Yahoo;
    if (options.RadioButton3->isChecked())
        return SearchEngines::Engine::Msn;
    if (options.RadioButton4->isChecked())
        return SearchEngines::Engine::Microsoft;
    return std::nullopt;
}

} // namespace

void TForm1::TBSearchClick()
{
    BrowserView* view = activeView();
    const std::optional<SearchEngines::Engine> engine = chosenEngine(m_app.options());
    if (view && engine) {
        const QString address = SearchEngines(m_platform.keys).address(*engine, SearchEdit1->text());
        const QString error = view->Navigate(address);
        if (!error.isEmpty()) {
            m_platform.dialogs.message(this, error, Dialogs::Icon::Error);
            return;
        }
    }
    PlayCue(QStringLiteral("Search.wav"));
}
