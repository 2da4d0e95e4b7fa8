#pragma once

#include <QString>

// Outcome of one key-store call: a code and, for failures, a text that says
// why (for logs and error boxes; callers decide on the code alone).
class [[nodiscard]] KeyStoreStatus {
public:
    enum class Code {
        Ok,
        NotFound,         // the key or value does not exist
        WrongType,        // the value exists but has another type than asked for
        InvalidArgument,  // malformed key path, or an operation the store never allows
        Failed,           // the store could not be read or written
    };

    static KeyStoreStatus ok() { return KeyStoreStatus(Code::Ok, QString()); }
    static KeyStoreStatus notFound(const QString& message) { return KeyStoreStatus(Code::NotFound, message); }
    static KeyStoreStatus wrongType(const QString& message) { return KeyStoreStatus(Code::WrongType, message); }
    static KeyStoreStatus invalidArgument(const QString& message)
    {
        return KeyStoreStatus(Code::InvalidArgument, message);
    }
    static KeyStoreStatus failed(const QString& message) { return KeyStoreStatus(Code::Failed, message); }

    Code code() const { return m_code; }
    bool isOk() const { return m_code == Code::Ok; }
    bool isNotFound() const { return m_code == Code::NotFound; }
    QString message() const { return m_message; }

private:
    KeyStoreStatus(Code code, const QString& message) : m_code(code), m_message(message) {}

    Code m_code;
    QString m_message;
};
