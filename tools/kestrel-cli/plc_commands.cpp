#include <cstdio>

#include "commands.h"

namespace kestrel::cli {

int run_plc(const Args&) {
    std::fputs("kestrel-cli plc: not built yet\n", stderr);
    return 2;
}

}  // namespace kestrel::cli
