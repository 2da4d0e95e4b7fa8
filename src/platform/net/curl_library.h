#pragma once

#include <curl/curl.h>

#include <memory>

// libcurl, opened when the first transfer needs it rather than with the
// program: the library and the two dozen that it brings (TLS, name lookup,
// compression, directory and Kerberos clients) would cost about 10 ms of
// processor time before the first window. Holds the functions that the URL
// service calls; the library stays loaded until the process ends, since
// curl's resolver threads may outlive a transfer.
class CurlLibrary {
public:
    // Opens and initialises the library; null when it cannot be opened.
    static std::unique_ptr<CurlLibrary> open();
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;
    ~CurlLibrary();

    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_pause) easyPause = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_setopt) multiSetopt = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_socket_action) multiSocketAction = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;

private:
    CurlLibrary() = default;

    decltype(&::curl_global_init) m_globalInit = nullptr;
    decltype(&::curl_global_cleanup) m_globalCleanup = nullptr;
    bool m_initialised = false;
};
