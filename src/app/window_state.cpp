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
        return readIniInteger(*ini, Position, key, fallback, IniNumberRule::DollarHex);
    };
    const auto boolean = [&](const QString& key, bool fallback) {
        return readIniBool(*ini, Options, key, fallback, IniNumberRule::DollarHex);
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
    writeIniInteger(*ini, Position, QStringLiteral("Left"), bounds.left());
    writeIniInteger(*ini, Position, QStringLiteral("Width"), bounds.width());
    writeIniInteger(*ini, Position, QStringLiteral("Top"), bounds.top());
    writeIniInteger(*ini, Position, QStringLiteral("Height"), bounds.height());
    writeIniBool(*ini, Options, QStringLiteral("NewWindow"), newWindow);
    writeIniBool(*ini, Options, QStringLiteral("Offline"), offline);
    ini->writeString(Options, QStringLiteral("Last"), last);
    writeIniBool(*ini, Options, QStringLiteral("PStatus"), statusBar);
    writeIniBool(*ini, Options, QStringLiteral("PNavigation"), navigationBar);
    writeIniBool(*ini, Options, QStringLiteral("PLinks"), linksBar);
    return ini->save();
}
