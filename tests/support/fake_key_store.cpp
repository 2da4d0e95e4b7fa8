#include "support/fake_key_store.h"

namespace {

KeyStoreStatus keyMissing(const QString& path)
{
    return KeyStoreStatus::notFound(QStringLiteral("The key \"%1\" does not exist").arg(path));
}

KeyStoreStatus valueMissing(const QString& name)
{
    return KeyStoreStatus::notFound(QStringLiteral("The value \"%1\" does not exist").arg(name));
}

} // namespace

FakeKeyStore::FakeKeyStore()
{
    m_roots[Root::LocalMachine].name = QStringLiteral("HKEY_LOCAL_MACHINE");
    m_roots[Root::CurrentUser].name = QStringLiteral("HKEY_CURRENT_USER");
    m_roots[Root::ClassesRoot].name = QStringLiteral("HKEY_CLASSES_ROOT");
}

FakeKeyStore::~FakeKeyStore() = default;

KeyStoreStatus FakeKeyStore::check(bool writes) const
{
    if (m_failReads || (writes && m_failWrites))
        return KeyStoreStatus::failed(QStringLiteral("The store is not accessible (simulated)"));
    return KeyStoreStatus::ok();
}

FakeKeyStore::Node* FakeKeyStore::find(Root root, const QStringList& names, bool create)
{
    Node* node = &m_roots[root];
    for (const QString& name : names) {
        const QString folded = foldName(name);
        auto child = node->children.find(folded);
        if (child == node->children.end()) {
            if (!create)
                return nullptr;
            child = node->children.emplace(folded, std::make_unique<Node>()).first;
            child->second->name = name;
        }
        node = child->second.get();
    }
    return node;
}

qsizetype FakeKeyStore::indexOf(const Node& node, const QString& name)
{
    const QString folded = foldName(name);
    for (qsizetype i = 0; i < node.values.size(); ++i) {
        if (foldName(node.values[i].name) == folded)
            return i;
    }
    return -1;
}

KeyStoreStatus FakeKeyStore::createKey(Root root, const QString& path)
{
    QStringList names;
    KeyStoreStatus status = check(true);
    if (status.isOk())
        status = splitPath(path, &names);
    if (status.isOk())
        find(root, names, true);
    return status;
}

KeyStoreStatus FakeKeyStore::openKey(Root root, const QString& path)
{
    QStringList names;
    KeyStoreStatus status = check(false);
    if (status.isOk())
        status = splitPath(path, &names);
    if (status.isOk() && !find(root, names, false))
        return keyMissing(path);
    return status;
}

KeyStoreStatus FakeKeyStore::deleteKey(Root root, const QString& path)
{
    QStringList names;
    KeyStoreStatus status = check(true);
    if (status.isOk())
        status = splitPath(path, &names);
    if (!status.isOk())
        return status;
    if (names.isEmpty())
        return KeyStoreStatus::invalidArgument(QStringLiteral("A root key cannot be deleted"));
    const QString last = names.takeLast();
    Node* parent = find(root, names, false);
    if (!parent || parent->children.erase(foldName(last)) == 0)
        return keyMissing(path);
    return status;
}

KeyStoreStatus FakeKeyStore::subkeyNames(Root root, const QString& path, QStringList* names)
{
    names->clear();
    QStringList parts;
    KeyStoreStatus status = check(false);
    if (status.isOk())
        status = splitPath(path, &parts);
    if (!status.isOk())
        return status;
    const Node* node = find(root, parts, false);
    if (!node)
        return keyMissing(path);
    for (const auto& [folded, child] : node->children)
        names->append(child->name);
    return status;
}

KeyStoreStatus FakeKeyStore::values(Root root, const QString& path, QList<Value>* values)
{
    values->clear();
    QStringList names;
    KeyStoreStatus status = check(false);
    if (status.isOk())
        status = splitPath(path, &names);
    if (!status.isOk())
        return status;
    const Node* node = find(root, names, false);
    if (!node)
        return keyMissing(path);
    *values = node->values;
    return status;
}

KeyStoreStatus FakeKeyStore::readValue(Root root, const QString& path, const QString& name, Data* data)
{
    QStringList names;
    KeyStoreStatus status = check(false);
    if (status.isOk())
        status = splitPath(path, &names);
    if (!status.isOk())
        return status;
    const Node* node = find(root, names, false);
    if (!node)
        return keyMissing(path);
    const qsizetype index = indexOf(*node, name);
    if (index < 0)
        return valueMissing(name);
    *data = node->values[index].data;
    return status;
}

KeyStoreStatus FakeKeyStore::writeValue(Root root, const QString& path, const QString& name, const Data& data)
{
    QStringList names;
    KeyStoreStatus status = check(true);
    if (status.isOk())
        status = splitPath(path, &names);
    if (!status.isOk())
        return status;
    Node* node = find(root, names, true);
    const qsizetype index = indexOf(*node, name);
    if (index < 0)
        node->values.append(Value{name, data});
    else
        node->values[index].data = data;
    return status;
}

KeyStoreStatus FakeKeyStore::deleteValue(Root root, const QString& path, const QString& name)
{
    QStringList names;
    KeyStoreStatus status = check(true);
    if (status.isOk())
        status = splitPath(path, &names);
    if (!status.isOk())
        return status;
    Node* node = find(root, names, false);
    if (!node)
        return keyMissing(path);
    const qsizetype index = indexOf(*node, name);
    if (index < 0)
        return valueMissing(name);
    node->values.removeAt(index);
    return status;
}
