#pragma once

#include <QString>

#include <optional>

#include "platform/net/result_codes.h"

// When a failed download is continued by itself: the rule that the download
// manager and veltrane-get share. The component's events stay those of each
// attempt; the caller starts the next one from the partial kept.
//
// Only an end by a transient fault is retried: the connection reset or
// closed early, a time-out or stall, or an answer 408, 429, 500, 502, 503 or
// 504. The waits are 1, 2, 4, 8 and 16 seconds, or the server's Retry-After
// when it asks for one of at most LongestRetryAfter seconds; a longer one is
// not waited for.
namespace AutoResume {

constexpr int DefaultTries = 5;
constexpr qint64 LongestRetryAfter = 120;

// Whether a download that ended with `result`, after an answer with the
// status `responseCode` (0 for none), may succeed when asked again.
bool IsTransient(HResult result, quint32 responseCode);
// The seconds to wait before the retry `attempt` (1 for the first) of at
// most `tries`, for a download that ended so and whose partial was kept;
// nothing when it is not retried.
std::optional<qint64> Delay(HResult result, quint32 responseCode, std::optional<qint64> retryAfter, int attempt,
                            int tries);
// What the row of a download that waits for its retry says.
QString WaitText(qint64 seconds, int attempt, int tries);

} // namespace AutoResume
