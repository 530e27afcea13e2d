// libcurl, opened when FTP is first used instead of at every start of the
// programs: loading it with its thirty-odd libraries costs each start about 5 ms
// for a feature most runs never touch. The header gives the types and constants.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kestrel {

// The libcurl functions the FTP client calls, found in the loaded library.
struct CurlLibrary {
    std::string error;  // why the library cannot be used; empty when every function is there
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_escape) easy_escape = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
};

// The library of that name (as dlopen takes it) with its functions and its
// global set-up done: the first call for a name loads it, on whichever thread,
// and every later one gets the same table. It stays loaded until the process
// ends, failures included (they are not tried again).
const CurlLibrary& curl_library(const std::string& name);

}  // namespace kestrel
