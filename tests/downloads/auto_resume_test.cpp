#include <gtest/gtest.h>

#include "downloads/auto_resume.h"

namespace {

struct DelayCase {
    const char* name;
    HResult result;
    quint32 responseCode;
    std::optional<qint64> retryAfter;
    int attempt;
    std::optional<qint64> delay;
};

const DelayCase DelayCases[] = {
    {"ResetFirst", INET_E_DOWNLOAD_FAILURE, 200, std::nullopt, 1, 1},
    {"ResetSecond", INET_E_DOWNLOAD_FAILURE, 206, std::nullopt, 2, 2},
    {"ResetThird", INET_E_DOWNLOAD_FAILURE, 206, std::nullopt, 3, 4},
    {"StallFourth", INET_E_CONNECTION_TIMEOUT, 206, std::nullopt, 4, 8},
    {"TimeOutFifth", INET_E_CONNECTION_TIMEOUT, 0, std::nullopt, 5, 16},
    {"NoSixth", INET_E_DOWNLOAD_FAILURE, 206, std::nullopt, 6, std::nullopt},
    {"RequestTimeout", E_ABORT, 408, std::nullopt, 1, 1},
    {"TooMany", E_ABORT, 429, std::nullopt, 2, 2},
    {"ServerError", E_ABORT, 500, std::nullopt, 1, 1},
    {"BadGateway", E_ABORT, 502, std::nullopt, 1, 1},
    {"Unavailable", E_ABORT, 503, std::nullopt, 1, 1},
    {"GatewayTimeout", E_ABORT, 504, std::nullopt, 1, 1},
    {"RetryAfterHonoured", E_ABORT, 503, 30, 1, 30},
    {"RetryAfterAtTheLimit", E_ABORT, 429, 120, 3, 120},
    {"RetryAfterTooLong", E_ABORT, 503, 121, 1, std::nullopt},
    {"Unauthorized", E_ABORT, 401, std::nullopt, 1, std::nullopt},
    {"Forbidden", E_ABORT, 403, std::nullopt, 1, std::nullopt},
    {"NotFound", E_ABORT, 404, std::nullopt, 1, std::nullopt},
    {"Gone", E_ABORT, 410, std::nullopt, 1, std::nullopt},
    {"NotImplemented", E_ABORT, 501, std::nullopt, 1, std::nullopt},
    {"Certificate", INET_E_SECURITY_PROBLEM, 0, std::nullopt, 1, std::nullopt},
    {"DiskFull", HResultFromErrno(28), 200, std::nullopt, 1, std::nullopt},
    {"Cancelled", E_ABORT, 200, std::nullopt, 1, std::nullopt},
    {"AnotherAnswerThanAsked", INET_E_DATA_NOT_AVAILABLE, 206, std::nullopt, 1, std::nullopt},
    {"CannotConnect", INET_E_CANNOT_CONNECT, 0, std::nullopt, 1, std::nullopt},
};

class AutoResumeDelay : public testing::TestWithParam<DelayCase> {};

TEST_P(AutoResumeDelay, WaitsAsTheFaultAndTheAttemptSay)
{
    const DelayCase& c = GetParam();
    EXPECT_EQ(AutoResume::Delay(c.result, c.responseCode, c.retryAfter, c.attempt, AutoResume::DefaultTries), c.delay);
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoResumeDelay, testing::ValuesIn(DelayCases),
                         [](const testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

TEST(AutoResume, NoTriesMeansNoRetry)
{
    EXPECT_EQ(AutoResume::Delay(INET_E_DOWNLOAD_FAILURE, 200, std::nullopt, 1, 0), std::nullopt);
}

TEST(AutoResume, TheRowSaysWhenAndWhichAttempt)
{
    EXPECT_EQ(AutoResume::WaitText(4, 3, 5), QStringLiteral("Повтор через 4 с (попытка 3 из 5)"));
}

} // namespace
