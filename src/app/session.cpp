#include "app/session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int Version = 1;

} // namespace

QByteArray Session::toJson() const
{
    QJsonArray list;
    for (const SessionTab& tab : tabs)
        list.append(QJsonObject{{QStringLiteral("address"), tab.address},
                                {QStringLiteral("title"), tab.title},
                                {QStringLiteral("history"), QString::fromLatin1(tab.history.toBase64())}});
    const QJsonObject root{{QStringLiteral("version"), Version}, {QStringLiteral("active"), active},
                           {QStringLiteral("tabs"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

Session Session::fromJson(const QByteArray& json)
{
    Session session;
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    if (root.value(QStringLiteral("version")).toInt() != Version)
        return session;
    for (const QJsonValue& value : root.value(QStringLiteral("tabs")).toArray()) {
        const QJsonObject tab = value.toObject();
        session.tabs.append({tab.value(QStringLiteral("address")).toString(),
                             tab.value(QStringLiteral("title")).toString(),
                             QByteArray::fromBase64(tab.value(QStringLiteral("history")).toString().toLatin1())});
    }
    const int active = root.value(QStringLiteral("active")).toInt();
    session.active = active >= 0 && active < session.tabs.size() ? active : 0;
    return session;
}
