// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/devices/ppdev_ports.h"

#include <fcntl.h>

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>

namespace orbilux {

PpdevPorts::PpdevPorts(const char* device) {
    const int fd = ::open(device, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        open_error_ = errno;
        return;
    }
    if (::ioctl(fd, PPCLAIM) != 0) {
        open_error_ = errno;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

PpdevPorts::~PpdevPorts() {
    if (fd_ >= 0) {
        ::ioctl(fd_, PPRELEASE);
        ::close(fd_);
    }
}

void PpdevPorts::Write(uint16_t port, uint8_t value) {
    if (fd_ < 0) {
        return;
    }
    unsigned char v = value;
    if (port == kLptDataPort) {
        (void)::ioctl(fd_, PPWDATA, &v);
    } else if (port == kLptControlPort) {
        // PPWCONTROL takes the raw register value: parport_pc's write_control writes bits 0..3 to
        // the register as given and leaves the inversion of Strobe, AutoFd and SelectIn to the
        // hardware, exactly as an outb to 0x37A would. So 11 still puts all four pins low and no
        // conversion is needed. Bits 4..7 (interrupt, direction) stay the driver's.
        (void)::ioctl(fd_, PPWCONTROL, &v);
    }
}

}  // namespace orbilux
