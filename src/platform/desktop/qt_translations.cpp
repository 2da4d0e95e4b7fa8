/*
 * Loads each catalogue and installs it on the application, which must exist before construction
 * and should outlive this object.
 */
#include "platform/desktop/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QtTranslations::QtTranslations(const QString& folder)
{
    for (const QString& name : {QStringLiteral("qtbase_ru"), QStringLiteral("qtwebengine_ru")}) {
        auto translator = std::make_unique<QTranslator>();
        // Qt keeps only a pointer to an installed translator, so ownership moves to m_translators.
        // One that fails is destroyed here and its name recorded.
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator.get()))
            m_translators.push_back(std::move(translator));
        else
            m_missing.append(name);
    }
}

QtTranslations::~QtTranslations()
{
    for (const std::unique_ptr<QTranslator>& translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
}

QString QtTranslations::installedFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}
