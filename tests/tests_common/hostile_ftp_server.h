// Starts hostile_ftp_server.py: an FTP server on 127.0.0.1 that misbehaves in
// one chosen way (drip, short-size, negative-size, long-list, odd-names; any
// other mode serves honestly), and stops it at the end.
#pragma once

#include <filesystem>
#include <string>

#include "tests_common/server_process.h"
#include "tests_common/temp_dir.h"

namespace kestrel {

class HostileFtpServer {
  public:
    explicit HostileFtpServer(const std::string& mode)
        : process_({"/usr/bin/python3",
                    std::string(KESTREL_SOURCE_DIR) + "/tests/tests_common/hostile_ftp_server.py",
                    mode, flags_.path().string()}) {}

    bool started() const { return process_.started(); }
    // What the host field takes to reach it.
    std::string host() const { return "127.0.0.1:" + process_.line(); }
    int port() const { return process_.port(); }
    // True once a RETR or NLST has begun to send.
    bool sending() const { return std::filesystem::exists(flags_.path() / "started"); }

  private:
    TempDir flags_;
    ServerProcess process_;
};

}  // namespace kestrel
