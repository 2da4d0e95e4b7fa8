#pragma once

#include <QtGlobal>

// The received data of a transfer, read in OnDataAvailable.
class DataStream {
public:
    // Copies up to `maximum` bytes into `buffer`; 0 when nothing is waiting.
    virtual qint64 Read(char* buffer, qint64 maximum) = 0;

protected:
    ~DataStream() = default;
};
