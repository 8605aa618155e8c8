#include "outputs/lpt_port.h"

namespace orbilux {

void WriteLptPorts(IoPorts& ports, bool enabled, int lpt_data, int lpt_control) {
    if (!enabled) {
        LptAllOff(ports);
        return;
    }
    ports.Write(kLptDataPort, static_cast<uint8_t>(lpt_data));
    ports.Write(kLptControlPort, static_cast<uint8_t>(lpt_control));
}

void LptAllOff(IoPorts& ports) {
    ports.Write(kLptDataPort, static_cast<uint8_t>(kLptDataOff));
    ports.Write(kLptControlPort, static_cast<uint8_t>(kLptControlOff));
}

}  // namespace orbilux
