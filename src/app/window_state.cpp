#include "app/window_state.h"

#include <memory>

#include "platform/storage/profile_ini.h"
#include "platform/storage/profile_ini_factory.h"

namespace {

const QString Position = QStringLiteral("Position");
const QString Options = QStringLiteral("Options");

} // namespace

WindowState WindowState::load(ProfileIniFactory& inis, const QString& path, const QString& defaultLast)
{
    const std::unique_ptr<ProfileIni> ini = inis.open(path);
    const auto integer = [&](const QString& key, int fallback) {
        return ReadIniInteger(*ini, Position, key, fallback, IniNumberRule::DollarHex);
    };
    const auto boolean = [&](const QString& key, bool fallback) {
        return ReadIniBool(*ini, Options, key, fallback, IniNumberRule::DollarHex);
    };
    WindowState state;
    const int left = integer(QStringLiteral("Left"), state.bounds.left());
    const int width = integer(QStringLiteral("Width"), state.bounds.width());
    const int top = integer(QStringLiteral("Top"), state.bounds.top());
    const int height = integer(QStringLiteral("Height"), state.bounds.height());
    state.bounds = QRect(left, top, width, height);
    state.newWindow = boolean(QStringLiteral("NewWindow"), state.newWindow);
    state.offline = boolean(QStringLiteral("Offline"), state.offline);
    state.last = ini->readString(Options, QStringLiteral("Last"), defaultLast);
    state.statusBar = boolean(QStringLiteral("PStatus"), state.statusBar);
    state.navigationBar = boolean(QStringLiteral("PNavigation"), state.navigationBar);
    state.linksBar = boolean(QStringLiteral("PLinks"), state.linksBar);
    return state;
}

bool WindowState::save(ProfileIniFactory& inis, const QString& path) const
{
    const std::unique_ptr<ProfileIni> ini = inis.open(path);
    WriteIniInteger(*ini, Position, QStringLiteral("Left"), bounds.left());
    WriteIniInteger(*ini, Position, QStringLiteral("Width"), bounds.width());
    WriteIniInteger(*ini, Position, QStringLiteral("Top"), bounds.top());
    WriteIniInteger(*ini, Position, QStringLiteral("Height"), bounds.height());
    WriteIniBool(*ini, Options, QStringLiteral("NewWindow"), newWindow);
    WriteIniBool(*ini, Options, QStringLiteral("Offline"), offline);
    ini->writeString(Options, QStringLiteral("Last"), last);
    WriteIniBool(*ini, Options, QStringLiteral("PStatus"), statusBar);
    WriteIniBool(*ini, Options, QStringLiteral("PNavigation"), navigationBar);
    WriteIniBool(*ini, Options, QStringLiteral("PLinks"), linksBar);
    return ini->save();
}
