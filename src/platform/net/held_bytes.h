#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The bytes a transfer holds for its callback and how far the callback has
// read them: what the transfers' DataStream side reads, peeks and skips.
class HeldBytes {
public:
    // Copies up to `maximum` unread bytes into `buffer`; returns how many.
    qint64 read(char* buffer, qint64 maximum);
    QByteArrayView unread() const;
    // Skips up to `count` unread bytes (none when negative).
    void skip(qint64 count);
    // Unread bytes.
    qsizetype size() const;
    bool isEmpty() const;

    // Adds bytes after the unread ones; what was read is dropped first once
    // everything was read.
    void append(const char* data, qsizetype size);
    // Holds `bytes` alone, all unread.
    void assign(QByteArray bytes);
    // Holds `bytes` alone, all unread, and gives back the memory it held,
    // empty, for the bytes to come.
    QByteArray exchange(QByteArray bytes);
    // Holds nothing; keeps the memory for the bytes to come.
    void clear();
    // Holds nothing and gives the memory back.
    void release();

private:
    QByteArray m_bytes;
    qsizetype m_readPos = 0;
};
