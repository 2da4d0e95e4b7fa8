#pragma once

#include <QString>

class HttpResponseHeaders;

// Whether the answer to a download's request may reach its file, and where:
// the one place that keeps bytes of another entity, or bytes at another
// offset than theirs, out of a file. A part (206) is written only as the
// answer to the range that was asked, of the entity the file holds: the same
// validator, the same total, one plain range of the length it announces.
class AnswerCheck {
public:
    // What a request asked for.
    struct Asked {
        bool range = false;
        quint64 first = 0;   // the range's first byte
        quint64 last = 0;    // its last byte; 0 for a range to the end
        // The validator named in If-Range; the answer must carry the same.
        QString validator;
        // The whole entity as its record says; 0 when unknown.
        quint64 total = 0;
    };
    enum class Use {
        Whole,           // the whole resource: the file starts over with it
        Append,          // the asked part: written at the range's first byte
        AskWithoutRange, // the part cannot follow the bytes there: ask once more without a range
        Refuse,          // written nowhere: the download ends with INET_E_DATA_NOT_AVAILABLE
    };

    static Use use(const HttpResponseHeaders& answer, const Asked& asked);
};
