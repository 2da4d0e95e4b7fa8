#pragma once

#include <QPoint>
#include <QString>
#include <QVariant>

class BrowserView;

// Drives a real engine view the way a user or a page would.
namespace EngineDriver {

// Runs a script in the view's page and waits for its result.
QVariant runScript(BrowserView* view, const QString& script);

// A real mouse click at (100, 100) on the page's element with id "it", once
// the page has drawn it (input before the first frame is dropped). False
// when the element never appeared there.
bool clickElement(BrowserView* view);
// The same, with the mouse moved onto the element instead of clicking it.
bool hoverElement(BrowserView* view);

// A page whose only content is `element` (with id "it") under (100, 100).
std::string bigElementPage(const std::string& element);
// A page with one big link to `href`.
std::string bigLinkPage(const std::string& href, const std::string& attributes = "");

} // namespace EngineDriver
