#pragma once

#include <QWebEnginePage>

// The engine page of one WebEngineView. It turns the engine's navigation
// question into a signal, so the view decides every navigation; pages for new
// windows are made by the view that receives newWindowRequested, so
// createWindow stays the engine's refusal.
class WebEnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

signals:
    // Asked before every navigation of the page or one of its frames; a
    // handler clears `accept` to stop it. Connect directly.
    void navigationAsked(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame, bool* accept);
    // A message of the page's console: script errors and console calls.
    void consoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message, int line,
                        const QString& source);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
};
