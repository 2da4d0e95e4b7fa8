#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTranslator;

// Qt's own texts in Russian: standard buttons, the file and print dialogs,
// the context menus of edit boxes and of pages. They come from the Russian
// catalogues of Qt's translations (qtbase_ru, qtwebengine_ru), installed
// whatever the system language, since the program's own texts are Russian.
// Install before the first window: widgets take their texts when made.
class QtTranslations {
public:
    // Installs the catalogues found in `folder` on the running application.
    explicit QtTranslations(const QString& folder);
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;
    // Removes them again.
    ~QtTranslations();

    // The folder where Qt's catalogues are installed.
    static QString installedFolder();
    // The catalogues that could not be loaded ("qtbase_ru"); empty when all were.
    QStringList missing() const { return m_missing; }

private:
    // First in and so asked last: the catalogues' own texts come first.
    std::unique_ptr<QTranslator> m_supplement;
    std::vector<std::unique_ptr<QTranslator>> m_translators;
    QStringList m_missing;
};
