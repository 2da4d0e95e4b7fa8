#pragma once

#include <QByteArrayView>

// The received data of a transfer, read in OnDataAvailable.
class DataStream {
public:
    // Copies up to `maximum` bytes into `buffer`; 0 when nothing is waiting.
    virtual qint64 Read(char* buffer, qint64 maximum) = 0;
    // The waiting bytes without copying them; valid until the next call on
    // the stream or the return of OnDataAvailable. Skip(n) consumes n of them.
    virtual QByteArrayView Peek() const = 0;
    virtual void Skip(qint64 count) = 0;

protected:
    ~DataStream() = default;
};
