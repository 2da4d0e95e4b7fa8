#pragma once

#include <cstdint>

// Result codes keep the numeric values of the system the feature code was
// written against, so results read the same everywhere.
using HResult = std::int32_t;

constexpr HResult S_OK = 0;
constexpr HResult S_FALSE = 1;
constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001);
constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002);
constexpr HResult E_ABORT = static_cast<HResult>(0x80004004);
constexpr HResult E_FAIL = static_cast<HResult>(0x80004005);
constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000E);
constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057);

// Storage and moniker results.
constexpr HResult STG_E_ACCESSDENIED = static_cast<HResult>(0x80030005);
constexpr HResult MK_S_ASYNCHRONOUS = static_cast<HResult>(0x000401E8);
constexpr HResult MK_E_CONNECTMANUALLY = static_cast<HResult>(0x800401E0);
constexpr HResult MK_E_EXCEEDEDDEADLINE = static_cast<HResult>(0x800401E1);
constexpr HResult MK_E_SYNTAX = static_cast<HResult>(0x800401E4);
constexpr HResult MK_E_NOINTERFACE = static_cast<HResult>(0x800401E7);
constexpr HResult MK_E_NOSTORAGE = static_cast<HResult>(0x800401ED);

// URL service results.
constexpr HResult INET_E_INVALID_URL = static_cast<HResult>(0x800C0002);
constexpr HResult INET_E_NO_SESSION = static_cast<HResult>(0x800C0003);
constexpr HResult INET_E_CANNOT_CONNECT = static_cast<HResult>(0x800C0004);
constexpr HResult INET_E_RESOURCE_NOT_FOUND = static_cast<HResult>(0x800C0005);
constexpr HResult INET_E_OBJECT_NOT_FOUND = static_cast<HResult>(0x800C0006);
constexpr HResult INET_E_DATA_NOT_AVAILABLE = static_cast<HResult>(0x800C0007);
constexpr HResult INET_E_DOWNLOAD_FAILURE = static_cast<HResult>(0x800C0008);
constexpr HResult INET_E_AUTHENTICATION_REQUIRED = static_cast<HResult>(0x800C0009);
constexpr HResult INET_E_NO_VALID_MEDIA = static_cast<HResult>(0x800C000A);
constexpr HResult INET_E_CONNECTION_TIMEOUT = static_cast<HResult>(0x800C000B);
constexpr HResult INET_E_INVALID_REQUEST = static_cast<HResult>(0x800C000C);
constexpr HResult INET_E_UNKNOWN_PROTOCOL = static_cast<HResult>(0x800C000D);
constexpr HResult INET_E_SECURITY_PROBLEM = static_cast<HResult>(0x800C000E);
constexpr HResult INET_E_CANNOT_LOAD_DATA = static_cast<HResult>(0x800C000F);
constexpr HResult INET_E_CANNOT_INSTANTIATE_OBJECT = static_cast<HResult>(0x800C0010);
constexpr HResult INET_E_DEFAULT_ACTION = static_cast<HResult>(0x800C0011);
constexpr HResult INET_E_QUERYOPTION_UNKNOWN = static_cast<HResult>(0x800C0013);
constexpr HResult INET_E_REDIRECTING = static_cast<HResult>(0x800C0014);
constexpr HResult INET_E_REDIRECT_TO_DIR = static_cast<HResult>(0x800C0015);
constexpr HResult INET_E_CANNOT_LOCK_REQUEST = static_cast<HResult>(0x800C0016);
constexpr HResult INET_E_USE_EXTENDED_BINDING = static_cast<HResult>(0x800C0017);
constexpr HResult INET_E_TERMINATED_BIND = static_cast<HResult>(0x800C0018);

// Security problem numbers (plain decimal, not HResults); they travel in the
// same code slot as results, e.g. to OnSecurityProblem and ErrorText.
constexpr HResult ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037;
constexpr HResult ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
constexpr HResult ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR = 12039;
constexpr HResult ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR = 12040;
constexpr HResult ERROR_INTERNET_MIXED_SECURITY = 12041;
constexpr HResult ERROR_INTERNET_CHG_POST_IS_NON_SECURE = 12042;
constexpr HResult ERROR_INTERNET_POST_IS_NON_SECURE = 12043;
constexpr HResult ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED = 12044;
constexpr HResult ERROR_INTERNET_INVALID_CA = 12045;
constexpr HResult ERROR_INTERNET_CLIENT_AUTH_NOT_SETUP = 12046;
constexpr HResult ERROR_INTERNET_FORTEZZA_LOGIN_NEEDED = 12054;
constexpr HResult ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
constexpr HResult ERROR_INTERNET_SEC_CERT_REV_FAILED = 12057;
constexpr HResult ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION = 12168;
constexpr HResult ERROR_INTERNET_SEC_CERT_REVOKED = 12170;

constexpr bool Succeeded(HResult hr) { return hr >= 0; }
constexpr bool Failed(HResult hr) { return hr < 0; }

// System error numbers travel as failures of the system-error facility (7);
// on this system they are errno values. Zero and negative numbers are no
// errno and pass through unchanged. Two such codes coincide with named ones
// (EFAULT with E_OUTOFMEMORY, EUSERS with E_INVALIDARG); neither is an error
// that file or socket work reports.
constexpr int FACILITY_SYSTEM_ERROR = 7;
[[nodiscard]] constexpr HResult HResultFromErrno(int error)
{
    return error <= 0 ? error
                      : static_cast<HResult>(0x80000000u | (FACILITY_SYSTEM_ERROR << 16)
                                             | (static_cast<unsigned>(error) & 0xFFFFu));
}
// The errno carried by a result of the system-error facility, else 0.
constexpr int ErrnoFromHResult(HResult hr)
{
    return (static_cast<std::uint32_t>(hr) & 0xFFFF0000u)
                   == (0x80000000u | (FACILITY_SYSTEM_ERROR << 16))
               ? static_cast<int>(static_cast<std::uint32_t>(hr) & 0xFFFFu)
               : 0;
}
