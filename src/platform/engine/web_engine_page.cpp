/*
 * Passes two engine callbacks on as signals. A navigation is accepted unless a handler clears the
 * flag, which is a local variable and so valid just during the emit.
 */
#include "platform/engine/web_engine_page.h"

bool WebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    bool accept = true;
    emit navigationAsked(url, type, isMainFrame, &accept);
    return accept;
}

void WebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                             const QString& source)
{
    emit consoleMessage(level, message, line, source);
}
