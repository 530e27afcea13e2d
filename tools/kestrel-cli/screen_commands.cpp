#include <cstdio>

#include "commands.h"

namespace kestrel::cli {

int run_screen(const Args&) {
    std::fputs("kestrel-cli screen: not built yet\n", stderr);
    return 2;
}

}  // namespace kestrel::cli
