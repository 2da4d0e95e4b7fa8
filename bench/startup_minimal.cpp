// The peer of bench/startup: the least a Qt WebEngine program must do to show
// an address, with the same cold, named, persistent profile that the browser
// uses, so the two start-ups do the same engine work.
//
//   startup_minimal URL [N]
//
// N = 1 (the default): one window holding one view. N > 1: one window with a
// tab widget of N views, all loading URL; each tab is shown in turn, ending
// on the last, as a browser shows every tab it opens.
#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

namespace {

// A view whose page belongs to `profile`; the page is a child of the view.
QWebEngineView* newView(QWebEngineProfile& profile, const QUrl& url, QWidget* parent)
{
    auto* view = new QWebEngineView(parent);
    view->setPage(new QWebEnginePage(&profile, view));
    view->setUrl(url);
    return view;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("startup_minimal"));

    const QStringList args = app.arguments();
    const QUrl url(args.value(1));
    bool countOk = true;
    const int count = args.size() > 2 ? args.at(2).toInt(&countOk) : 1;
    if (!url.isValid() || url.isRelative() || !countOk || count < 1) {
        std::fprintf(stderr, "usage: startup_minimal URL [N >= 1]\n");
        return 2;
    }

    // Declared first so that it outlives every page: the window and its views
    // are destroyed before it.
    QWebEngineProfile profile(QStringLiteral("startup_minimal"));
    std::unique_ptr<QWidget> window;
    if (count == 1) {
        window.reset(newView(profile, url, nullptr));
    } else {
        auto* tabs = new QTabWidget;
        window.reset(tabs);
        for (int i = 0; i < count; ++i)
            tabs->addTab(newView(profile, url, tabs), QString::number(i + 1));
    }
    window->resize(870, 640);
    window->show();
    if (auto* tabs = qobject_cast<QTabWidget*>(window.get())) {
        for (int i = 1; i < count; ++i)
            QTimer::singleShot(50 * i, tabs, [tabs, i] { tabs->setCurrentIndex(i); });
    }
    return app.exec();
}
