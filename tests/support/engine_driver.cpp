/*
 * Runs scripts in the engine's page and sends mouse events to the widget that takes its input.
 * Clicking and hovering both go through inputOverElement, which uses runScript to wait until the
 * element is drawn under the pointer. The page builders produce the markup that this check
 * expects.
 */
#include "support/engine_driver.h"

#include <QTest>
#include <QWebEngineView>

#include "platform/engine/web_engine_view.h"
#include "support/wait_until.h"

namespace EngineDriver {

QVariant runScript(BrowserView* view, const QString& script)
{
    auto* engineView = qobject_cast<WebEngineView*>(view);
    if (!engineView || !engineView->page())
        return {};
    // The engine answers through a callback, so the wait below turns its answer into a return
    // value.
    QVariant result;
    bool done = false;
    engineView->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    waitUntil([&] { return done; });
    return result;
}

namespace {

// The engine's input widget once the element "it" is drawn under (100, 100);
// null when it never was.
QWidget* inputOverElement(BrowserView* view)
{
    // An animation callback runs before its frame is painted, so only the second, nested one shows
    // that a frame has gone by.
    runScript(view, QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => { window.drawn = true; }))"));
    const bool drawn = waitUntil([&] {
        return runScript(view, QStringLiteral("window.drawn === true && document.elementFromPoint(100, 100) "
                                              "=== document.getElementById('it')"))
            .toBool();
    });
    auto* engineWidget = view->findChild<QWebEngineView*>();
    // Mouse events go to the view's focus proxy, not to the view itself.
    return drawn && engineWidget ? engineWidget->focusProxy() : nullptr;
}

} // namespace

bool clickElement(BrowserView* view)
{
    QWidget* input = inputOverElement(view);
    if (!input)
        return false;
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(100, 100));
    return true;
}

bool hoverElement(BrowserView* view)
{
    QWidget* input = inputOverElement(view);
    if (!input)
        return false;
    // Starting at (90, 90) makes the second move a real change of position, even if the pointer
    // already rested at (100, 100).
    QTest::mouseMove(input, QPoint(90, 90));
    QTest::mouseMove(input, QPoint(100, 100));
    return true;
}

std::string bigElementPage(const std::string& element)
{
    return "<html><head><style>body{margin:0} #it{display:block;position:absolute;left:0;top:0;"
           "width:400px;height:300px;border:0;padding:0}</style></head><body>"
           + element + "</body></html>";
}

std::string bigLinkPage(const std::string& href, const std::string& attributes)
{
    return bigElementPage("<a id='it' href='" + href + "' " + attributes + ">link</a>");
}

} // namespace EngineDriver
