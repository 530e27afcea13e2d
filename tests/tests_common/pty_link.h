// A serial link to a PLC played by the test on the far end of a new pty.
#pragma once

#include <memory>

#include "plc/serial_link.h"
#include "tests_common/scripted_plc.h"

namespace kestrel {

struct PtyLink {
    PtyLink() {
        if (!plc_end.path().empty()) opened = port.open_path(plc_end.path());
    }
    PtyPlc plc_end;
    SerialPort port;
    SerialLink link{port};
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    int opened = -1;  // kSerialOpened once open
};

}  // namespace kestrel
