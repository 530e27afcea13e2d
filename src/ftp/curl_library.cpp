/*
 * Opens libcurl by name at run time with dlopen, looks up each function the FTP client calls, and
 * runs libcurl's global set-up once. curl_library keeps one result per name in a map under a
 * mutex, so each name is loaded at most once per process and callers hold a reference into that
 * map.
 */
#include "ftp/curl_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <type_traits>

namespace kestrel {

namespace {

CurlLibrary load(const std::string& name) {
    CurlLibrary lib;
    // RTLD_NOW resolves every symbol while loading, so a broken library fails here rather than in
    // the middle of a transfer; RTLD_LOCAL keeps its symbols out of the lookups of later loads.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        lib.error = name + " could not be loaded: " + (why != nullptr ? why : "no reason given");
        return lib;
    }
    // Once one symbol is missing the rest are skipped, so the error names the first missing
    // function; the address is cast to the member's own pointer type.
    const auto take = [&](auto& function, const char* symbol) {
        if (!lib.error.empty()) return;
        void* address = ::dlsym(handle, symbol);
        if (address == nullptr)
            lib.error = name + " could not be used: it has no " + symbol;
        else
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    // Needed only for the set-up below, so it is not kept in the table.
    decltype(&::curl_global_init) global_init = nullptr;
    take(global_init, "curl_global_init");
    take(lib.easy_init, "curl_easy_init");
    take(lib.easy_cleanup, "curl_easy_cleanup");
    take(lib.easy_reset, "curl_easy_reset");
    take(lib.easy_setopt, "curl_easy_setopt");
    take(lib.easy_strerror, "curl_easy_strerror");
    take(lib.easy_escape, "curl_easy_escape");
    take(lib.free, "curl_free");
    take(lib.slist_append, "curl_slist_append");
    take(lib.slist_free_all, "curl_slist_free_all");
    take(lib.multi_init, "curl_multi_init");
    take(lib.multi_cleanup, "curl_multi_cleanup");
    take(lib.multi_add_handle, "curl_multi_add_handle");
    take(lib.multi_remove_handle, "curl_multi_remove_handle");
    take(lib.multi_perform, "curl_multi_perform");
    take(lib.multi_poll, "curl_multi_poll");
    take(lib.multi_info_read, "curl_multi_info_read");
    // The global set-up runs only after every function was found.
    if (lib.error.empty() && global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        lib.error = name + " could not be initialised";
    // A library that cannot be used hands out no function at all.
    if (!lib.error.empty()) lib = CurlLibrary{.error = lib.error};
    return lib;
}

}  // namespace

const CurlLibrary& curl_library(const std::string& name) {
    // libcurl's global set-up must run once before any handle, and not on two threads
    // at once: the loading and the set-up happen under the lock.
    static std::mutex mutex;
    static std::map<std::string, CurlLibrary> loaded;  // its entries never move
    std::lock_guard lock(mutex);
    auto found = loaded.find(name);
    if (found == loaded.end()) found = loaded.emplace(name, load(name)).first;
    return found->second;
}

}  // namespace kestrel
