#include "downloads/auto_resume.h"

#include <algorithm>

namespace AutoResume {

bool IsTransient(HResult result, quint32 responseCode)
{
    switch (responseCode) {
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        return true;
    default:
        break;
    }
    // Any other refused answer is the server's last word.
    if (responseCode >= 300)
        return false;
    // A reset, an early close or an end short of the size; a time-out or a stall.
    return result == INET_E_DOWNLOAD_FAILURE || result == INET_E_CONNECTION_TIMEOUT;
}

std::optional<qint64> Delay(HResult result, quint32 responseCode, std::optional<qint64> retryAfter, int attempt,
                            int tries)
{
    if (attempt < 1 || attempt > tries || !IsTransient(result, responseCode))
        return std::nullopt;
    if (retryAfter) {
        if (*retryAfter > LongestRetryAfter)
            return std::nullopt;
        return *retryAfter;
    }
    return qint64(1) << std::min(attempt - 1, 30);
}

QString WaitText(qint64 seconds, int attempt, int tries)
{
    return QStringLiteral("Повтор через %1 с (попытка %2 из %3)").arg(seconds).arg(attempt).arg(tries);
}

} // namespace AutoResume
