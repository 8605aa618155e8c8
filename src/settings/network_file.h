// SPDX-License-Identifier: GPL-3.0-or-later
// network.dat: one group whose name begins with "Output" for each network light output, in file
// order, and the sACN component id in the top section (key "CID", 32 hexadecimal digits) with
// the source name (key "Name", written only by the user).
#pragma once

#include <string>
#include <vector>

#include "model/network_output.h"
#include "settings/pref_file.h"

namespace orbilux {

inline constexpr const char* kNetworkFileName = "network.dat";

// Every "Output..." group; missing keys take their protocol's defaults. Values are not checked
// here (CheckConfig does that), so a bad entry comes back as written.
std::vector<NetworkOutputConfig> ReadNetworkOutputs(PrefFile& file);
// Replaces every "Output..." group with "Output1".."OutputN" holding `outputs`; the top section
// and other groups stay.
void WriteNetworkOutputs(PrefFile& file, const std::vector<NetworkOutputConfig>& outputs);

std::string ReadCidText(PrefFile& file);
// The sACN source name of the program (key "Name" beside "CID"); empty when not set.
std::string ReadSourceName(PrefFile& file);
void WriteCidText(PrefFile& file, const std::string& cid);

}  // namespace orbilux
