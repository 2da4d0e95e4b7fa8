#pragma once

#include <QString>

// The program's own key in the key store, HKEY_CURRENT_USER\SOFTWARE\Veltrane\Main,
// and the values that the main window and the settings dialog keep under it.
namespace KeyNames {

inline const QString MainKey = QStringLiteral("SOFTWARE\\Veltrane\\Main");
// The engine's home page: "Применить" writes it, Home opens it.
inline const QString StartPageValue = QStringLiteral("Start Page");
// The developer's site that "Сайт разработчика" opens.
inline const QString DeveloperSiteValue = QStringLiteral("Developer Site");

} // namespace KeyNames
