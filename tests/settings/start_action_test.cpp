/*
 * Checks the mapping between captions and StartAction both ways: fixed texts to actions, then each
 * action's caption back to itself.
 */
#include <gtest/gtest.h>

#include "settings/start_action.h"

namespace {

TEST(StartActionTest, OnlyTheExactCaptionsNameAnAction)
{
    // A lower-case first letter or one trailing space already gives None, so matching must neither
    // fold case nor trim.
    const struct {
        const char* text;
        StartAction action;
    } cases[] = {
        {"Запуск с домашней страницы", StartAction::HomePage},
        {"Продолжить с места разъединения", StartAction::LastPage},
        {"Создать пустую вкладку", StartAction::EmptyPage},
        {"создать пустую вкладку", StartAction::None},
        {"Создать пустую вкладку ", StartAction::None},
        {"", StartAction::None},
        {"мой запуск", StartAction::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartActionOf(QString::fromUtf8(c.text)), c.action) << c.text;
}

TEST(StartActionTest, EachActionsCaptionNamesItBack)
{
    for (const StartAction action : {StartAction::HomePage, StartAction::LastPage, StartAction::EmptyPage})
        EXPECT_EQ(StartActionOf(StartActionCaption(action)), action);
    // None stays out of the loop because it has no caption of its own.
    EXPECT_TRUE(StartActionCaption(StartAction::None).isEmpty());
}

} // namespace
