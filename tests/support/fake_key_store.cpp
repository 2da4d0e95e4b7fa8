/*
 * Keeps a tree of keys in memory, one root node for each Root, with child keys filed under their
 * folded names. Most calls reach their key through nodeOf(), which applies the simulated failures,
 * splits the path and walks the tree. deleteKey() does these steps itself, because it needs the
 * parent of the key. Every outcome is reported as a KeyStoreStatus.
 */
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

// Goes down one level per name, so an empty list gives the root itself. With `create`, the names
// A, B, C under an empty root add three nested nodes.
FakeKeyStore::Node* FakeKeyStore::find(Root root, const QStringList& names, bool create)
{
    Node* node = &m_roots[root];
    for (const QString& name : names) {
        const QString folded = foldName(name);
        auto child = node->children.find(folded);
        if (child == node->children.end()) {
            if (!create)
                return nullptr;
            // The map key is the folded name while the node keeps the spelling it was created
            // with, so a later call with another spelling that folds alike finds this node and
            // does not rename it.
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

// The failure switches are checked before the path, so a simulated failure hides a bad path.
// Nothing is created unless both checks pass.
FakeKeyStore::Node* FakeKeyStore::nodeOf(Root root, const QString& path, Access access, KeyStoreStatus* status)
{
    QStringList names;
    *status = check(access != Access::Read);
    if (status->isOk())
        *status = splitPath(path, &names);
    if (!status->isOk())
        return nullptr;
    // Only Create adds missing keys; Write obeys the write switch but still reports a missing key.
    Node* node = find(root, names, access == Access::Create);
    if (!node)
        *status = keyMissing(path);
    return node;
}

KeyStoreStatus FakeKeyStore::createKey(Root root, const QString& path)
{
    KeyStoreStatus status = KeyStoreStatus::ok();
    nodeOf(root, path, Access::Create, &status);
    return status;
}

KeyStoreStatus FakeKeyStore::openKey(Root root, const QString& path)
{
    KeyStoreStatus status = KeyStoreStatus::ok();
    nodeOf(root, path, Access::Read, &status);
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
    // An empty list means the path named a root, which has no parent to erase it from; takeLast()
    // also needs at least one name.
    if (names.isEmpty())
        return KeyStoreStatus::invalidArgument(QStringLiteral("A root key cannot be deleted"));
    const QString last = names.takeLast();
    Node* parent = find(root, names, false);
    // The parent's map owns the node, so erasing the entry destroys the key with its values and
    // all its subkeys.
    if (!parent || parent->children.erase(foldName(last)) == 0)
        return keyMissing(path);
    return status;
}

KeyStoreStatus FakeKeyStore::subkeyNames(Root root, const QString& path, QStringList* names)
{
    // Cleared before the checks, so a failed call leaves an empty list, not the caller's old
    // entries.
    names->clear();
    KeyStoreStatus status = KeyStoreStatus::ok();
    const Node* node = nodeOf(root, path, Access::Read, &status);
    if (!node)
        return status;
    // The map yields the children sorted by folded name, not in the order of creation.
    for (const auto& [folded, child] : node->children)
        names->append(child->name);
    return status;
}

KeyStoreStatus FakeKeyStore::values(Root root, const QString& path, QList<Value>* values)
{
    values->clear();
    KeyStoreStatus status = KeyStoreStatus::ok();
    const Node* node = nodeOf(root, path, Access::Read, &status);
    if (!node)
        return status;
    *values = node->values;
    return status;
}

KeyStoreStatus FakeKeyStore::readValue(Root root, const QString& path, const QString& name, Data* data)
{
    KeyStoreStatus status = KeyStoreStatus::ok();
    const Node* node = nodeOf(root, path, Access::Read, &status);
    if (!node)
        return status;
    const qsizetype index = indexOf(*node, name);
    if (index < 0)
        return valueMissing(name);
    *data = node->values[index].data;
    return status;
}

KeyStoreStatus FakeKeyStore::writeValue(Root root, const QString& path, const QString& name, const Data& data)
{
    KeyStoreStatus status = KeyStoreStatus::ok();
    Node* node = nodeOf(root, path, Access::Create, &status);
    if (!node)
        return status;
    // An existing value is changed in place and keeps its position and its first spelling; a new
    // one goes to the end.
    const qsizetype index = indexOf(*node, name);
    if (index < 0)
        node->values.append(Value{name, data});
    else
        node->values[index].data = data;
    return status;
}

KeyStoreStatus FakeKeyStore::deleteValue(Root root, const QString& path, const QString& name)
{
    KeyStoreStatus status = KeyStoreStatus::ok();
    Node* node = nodeOf(root, path, Access::Write, &status);
    if (!node)
        return status;
    const qsizetype index = indexOf(*node, name);
    if (index < 0)
        return valueMissing(name);
    node->values.removeAt(index);
    return status;
}
