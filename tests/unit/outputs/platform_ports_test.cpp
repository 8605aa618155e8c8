// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux port and HID backends on a machine without a parallel port or a light controller.
#include <gtest/gtest.h>

#include "platform/linux/devices/hidapi_bus.h"
#include "platform/linux/devices/ppdev_ports.h"

namespace orbilux {
namespace {

TEST(PpdevPorts, WithoutAPortWritesAreDropped) {
    // No such device; and a file that opens but is no parallel port (the claim fails).
    for (const char* device : {"/nonexistent/parport0", "/dev/null"}) {
        PpdevPorts ports(device);
        EXPECT_FALSE(ports.Available()) << device;
        ports.Write(kLptDataPort, 255);
        ports.Write(kLptControlPort, 4);
    }
}

TEST(HidapiBus, MissingPathDoesNotOpen) {
    Log log(LogLevel::Warn);
    HidapiBus bus(log);
    ASSERT_TRUE(bus.Initialised());
    EXPECT_EQ(bus.Open("/nonexistent/hidraw0"), nullptr);
    EXPECT_EQ(bus.Open(""), nullptr);
    const uint8_t report[2] = {0, 0};
    EXPECT_EQ(bus.Write(nullptr, report, 2), -1);
    bus.Close(nullptr);
    for (const HidDeviceInfo& d : bus.Enumerate()) {
        EXPECT_FALSE(d.path.empty());
    }
}

}  // namespace
}  // namespace orbilux
