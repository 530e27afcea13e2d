// Starts the real kestrel-plcsim for a test and stops it at the end.
#pragma once

#include <string>
#include <vector>

#include "tests_common/server_process.h"

namespace kestrel {

inline std::string plcsim_path() {
    return std::string(KESTREL_BINARY_DIR) + "/tools/kestrel-plcsim/kestrel-plcsim";
}

class PlcsimProcess : public ServerProcess {
  public:
    explicit PlcsimProcess(std::vector<std::string> args, int timeout_ms = 10000)
        : ServerProcess(with_program(std::move(args)), timeout_ms) {}

  private:
    static std::vector<std::string> with_program(std::vector<std::string> args) {
        args.insert(args.begin(), plcsim_path());
        return args;
    }
};

}  // namespace kestrel
