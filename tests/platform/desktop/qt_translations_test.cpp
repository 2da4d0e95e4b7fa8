// Qt's own texts with the Russian catalogues installed, and without them.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "platform/desktop/qt_text_supplement.h"
#include "platform/desktop/qt_translations.h"

namespace {

// The box is made anew on each call, so the text comes from the translators installed at that
// moment. The returned string outlives the box, which ends with the function.
QString buttonText(QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox box(which);
    return box.button(which)->text();
}

// Separators are left out, and the part from the tab on is cut, where Qt puts the shortcut:
// "&Copy\tCtrl+C" gives "&Copy". The mnemonic mark stays in, so callers compare with it.
QStringList editMenuTexts()
{
    QLineEdit edit;
    // The caller owns this menu. Being declared after the line edit, it is destroyed before it.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text().section(u'\t', 0, 0));
    }
    return texts;
}

TEST(QtTranslations, StandardButtonsAndEditMenusReadRussianWithTheInstalledCatalogues)
{
    const QtTranslations translations(QtTranslations::installedFolder());
    // A missing catalogue stops the test here, with its name, instead of as a row of English texts
    // below.
    ASSERT_TRUE(translations.missing().isEmpty()) << translations.missing().join(u' ').toStdString();

    const struct {
        QDialogButtonBox::StandardButton button;
        const char* text;
    } cases[] = {
        {QDialogButtonBox::Cancel, "Отмена"},
        {QDialogButtonBox::Save, "Сохранить"},
        {QDialogButtonBox::Open, "Открыть"},
        {QDialogButtonBox::Yes, "Да"},
        {QDialogButtonBox::No, "Нет"},
    };
    // The mnemonic mark is removed first, so a letter marked elsewhere in the word does not fail
    // the check.
    for (const auto& c : cases)
        EXPECT_EQ(buttonText(c.button).remove(u'&'), QString::fromUtf8(c.text));

    const QStringList menu = editMenuTexts();
    EXPECT_TRUE(menu.contains(QStringLiteral("&Копировать"))) << menu.join(u',').toStdString();
    EXPECT_TRUE(menu.contains(QStringLiteral("Выделить всё"))) << menu.join(u',').toStdString();
}

TEST(QtTranslations, TheFileDialogIsRussian)
{
    const QtTranslations translations(QtTranslations::installedFolder());
    QFileDialog dialog(nullptr, QStringLiteral("Сохранение"));
    // The labels are looked up as child widgets, which needs Qt's own widget dialog; a native one
    // has no such children.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels.append(label->text().remove(u'&'));
    EXPECT_TRUE(labels.contains(QStringLiteral("Перейти к:"))) << labels.join(u',').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Имя файла:"))) << labels.join(u',').toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Типы файлов:"))) << labels.join(u',').toStdString();
}

// Qt 6.11 renamed the two texts; its catalogue knows only the old names.
TEST(QtTextSupplement, GivesRussianOnlyForTheFileDialogsRenamedTexts)
{
    // The supplement is asked directly and never installed, so other translators cannot colour the
    // answers. The mnemonic is part of the key: "&Look in:" is answered, "Look in:" is not.
    const QtTextSupplement supplement;
    EXPECT_EQ(supplement.translate("QFileDialog", "&Look in:"), QStringLiteral("&Перейти к:"));
    EXPECT_EQ(supplement.translate("QFileDialog", "Files of &type:"), QStringLiteral("&Типы файлов:"));
    // What the catalogues translate themselves, and other contexts, are not its own.
    for (const auto& [context, source] : {std::pair{"QFileDialog", "Look in:"}, std::pair{"QFileDialog", "Cancel"},
                                          std::pair{"QDialogButtonBox", "&Look in:"}, std::pair{"", ""}})
        EXPECT_TRUE(supplement.translate(context, source).isEmpty()) << context << ' ' << source;
}

TEST(QtTranslations, WithoutCataloguesQtKeepsItsEnglishAndSaysWhichAreMissing)
{
    const QTemporaryDir empty;
    {
        // The inner block ends this object before the next one is made, so each set of translators
        // is seen alone.
        const QtTranslations translations(empty.path());
        EXPECT_EQ(translations.missing(), QStringList({"qtbase_ru", "qtwebengine_ru"}));
        EXPECT_EQ(buttonText(QDialogButtonBox::Cancel), "Cancel");
    }
    {
        const QtTranslations translations(QtTranslations::installedFolder());
        EXPECT_EQ(buttonText(QDialogButtonBox::Cancel), "Отмена");
    }
    // Gone with the object.
    EXPECT_EQ(buttonText(QDialogButtonBox::Cancel), "Cancel");
}

} // namespace
