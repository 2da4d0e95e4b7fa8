/*
 * Installs Russian translators on the application for as long as the object lives, so the
 * application object must exist first. Catalogues that fail to load are only noted by name, and
 * the rest still work.
 */
#include "platform/desktop/qt_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include "platform/desktop/qt_text_supplement.h"

QtTranslations::QtTranslations(const QString& folder)
{
    // Qt asks the translators installed last first.
    if (QFile::exists(QDir(folder).filePath(QStringLiteral("qtbase_ru.qm")))) {
        m_supplement = std::make_unique<QtTextSupplement>();
        QCoreApplication::installTranslator(m_supplement.get());
    }
    for (const QString& name : {QStringLiteral("qtbase_ru"), QStringLiteral("qtwebengine_ru")}) {
        // A translator that fails to load is destroyed at the end of its turn; only installed ones
        // are kept for the destructor to remove.
        auto translator = std::make_unique<QTranslator>();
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
    if (m_supplement)
        QCoreApplication::removeTranslator(m_supplement.get());
}

QString QtTranslations::installedFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}
