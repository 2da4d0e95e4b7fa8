#pragma once

#include <QString>

// What the first page of a run is, by the start-action box's text.
enum class StartAction {
    HomePage,   // "Запуск с домашней страницы"
    LastPage,   // "Продолжить с места разъединения"
    EmptyPage,  // "Создать пустую вкладку"
    None,       // any other text: no page
};

// The action whose caption is exactly `text` (with case); None for any other.
StartAction StartActionOf(const QString& text);
// The box's caption of `action`; empty for None.
QString StartActionCaption(StartAction action);
