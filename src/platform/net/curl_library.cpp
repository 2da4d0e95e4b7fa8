/*
 * Binds libcurl at run time: open() loads it, looks up each function by name and runs curl's
 * global initialisation. The caller gets either an object with every pointer set or null, never a
 * partly filled one. Destroying the object undoes the global initialisation, so the handles made
 * through it must be gone by then.
 */
#include "platform/net/curl_library.h"

#include <dlfcn.h>

namespace {

// The name under which every libcurl of this interface generation is installed.
constexpr const char* LibraryName = "libcurl.so.4";

// The pointer type is deduced from the member that receives the address, so the name must be that
// of the same curl function.
template <typename Function>
bool resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

std::unique_ptr<CurlLibrary> CurlLibrary::open()
{
    void* library = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
        return nullptr;
    std::unique_ptr<CurlLibrary> curl(new CurlLibrary);
    const bool complete = resolve(library, "curl_global_init", curl->m_globalInit)
        && resolve(library, "curl_global_cleanup", curl->m_globalCleanup)
        && resolve(library, "curl_easy_init", curl->easyInit)
        && resolve(library, "curl_easy_cleanup", curl->easyCleanup)
        && resolve(library, "curl_easy_setopt", curl->easySetopt)
        && resolve(library, "curl_easy_getinfo", curl->easyGetinfo)
        && resolve(library, "curl_easy_pause", curl->easyPause)
        && resolve(library, "curl_multi_init", curl->multiInit)
        && resolve(library, "curl_multi_cleanup", curl->multiCleanup)
        && resolve(library, "curl_multi_setopt", curl->multiSetopt)
        && resolve(library, "curl_multi_add_handle", curl->multiAddHandle)
        && resolve(library, "curl_multi_remove_handle", curl->multiRemoveHandle)
        && resolve(library, "curl_multi_socket_action", curl->multiSocketAction)
        && resolve(library, "curl_multi_info_read", curl->multiInfoRead)
        && resolve(library, "curl_slist_append", curl->slistAppend)
        && resolve(library, "curl_slist_free_all", curl->slistFreeAll);
    // The library stays in the process (RTLD_NODELETE); the handle is not needed.
    dlclose(library);
    // The chain above stops at the first missing symbol and may leave m_globalInit null, so
    // complete is tested first.
    if (!complete || curl->m_globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return nullptr;
    curl->m_initialised = true;
    return curl;
}

CurlLibrary::~CurlLibrary()
{
    // False for an object dropped halfway through open(), whose m_globalCleanup may still be null.
    if (m_initialised)
        m_globalCleanup();
}
