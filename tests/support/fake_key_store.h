#pragma once

#include <map>
#include <memory>

#include "platform/storage/key_store.h"

// The key store in memory, with the same rules as the real one. Switches
// make reads or writes fail, as an unreadable or unwritable store does.
class FakeKeyStore : public KeyStore {
public:
    FakeKeyStore();
    ~FakeKeyStore() override;

    // Every call that would change the store fails and changes nothing.
    void setFailWrites(bool fail) { m_failWrites = fail; }
    // Every call that reads fails (writes too: they read the key path).
    void setFailReads(bool fail) { m_failReads = fail; }

    KeyStoreStatus createKey(Root root, const QString& path) override;
    KeyStoreStatus openKey(Root root, const QString& path) override;
    KeyStoreStatus deleteKey(Root root, const QString& path) override;
    KeyStoreStatus subkeyNames(Root root, const QString& path, QStringList* names) override;
    KeyStoreStatus values(Root root, const QString& path, QList<Value>* values) override;
    KeyStoreStatus readValue(Root root, const QString& path, const QString& name, Data* data) override;
    KeyStoreStatus writeValue(Root root, const QString& path, const QString& name, const Data& data) override;
    KeyStoreStatus deleteValue(Root root, const QString& path, const QString& name) override;

private:
    struct Node {
        QString name;
        std::map<QString, std::unique_ptr<Node>> children;  // by folded name
        QList<Value> values;                                 // in enumeration order
    };

    KeyStoreStatus check(bool writes) const;
    // The key's node, or nullptr when it is missing; `create` makes it.
    Node* find(Root root, const QStringList& names, bool create);
    enum class Access { Read, Write, Create };
    // The node of `path`, checked for the access first; nullptr with the
    // reason in `status` when the store fails, the path is bad or the key is missing.
    Node* nodeOf(Root root, const QString& path, Access access, KeyStoreStatus* status);
    static qsizetype indexOf(const Node& node, const QString& name);

    std::map<Root, Node> m_roots;
    bool m_failWrites = false;
    bool m_failReads = false;
};
