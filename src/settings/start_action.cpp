/*
 * Maps the start-action box's text to an action and back; StartActionOf searches the captions that
 * StartActionCaption returns, so each caption is spelled in one place.
 */
#include "settings/start_action.h"

StartAction StartActionOf(const QString& text)
{
    for (const StartAction action : {StartAction::HomePage, StartAction::LastPage, StartAction::EmptyPage})
        if (text == StartActionCaption(action))
            return action;
    // An empty text ends here too.
    return StartAction::None;
}

QString StartActionCaption(StartAction action)
{
    switch (action) {
    case StartAction::HomePage: return QStringLiteral("Запуск с домашней страницы");
    case StartAction::LastPage: return QStringLiteral("Продолжить с места разъединения");
    case StartAction::EmptyPage: return QStringLiteral("Создать пустую вкладку");
    case StartAction::None: break;
    }
    return QString();
}
