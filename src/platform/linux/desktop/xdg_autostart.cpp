// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/xdg_autostart.h"

#include "platform/linux/files/program_folder.h"
#include "platform/linux/files/xdg_dirs.h"

namespace orbilux {

namespace {

// The string-value escapes of the desktop-entry format, applied over the Exec quoting.
std::string EscapeValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string AutostartFolder() {
    return ConfigHome() + "/autostart";
}

std::string QuoteExecArgument(const std::string& arg) {
    // Inside double quotes, ", `, $ and \ take a backslash; % is doubled as a field code.
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return EscapeValue(quoted);
}

bool SetAutostart(FileSystem& files, bool on, const std::string& name,
                  const std::string& program_path, const std::string& start_folder) {
    const std::string folder = AutostartFolder();
    const std::string file = folder + "/" + name + ".desktop";
    if (!on) {
        return files.Remove(file);
    }
    if (!MakeFolders(files, folder)) {
        return false;
    }
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + EscapeValue(name) + "\n";
    text += "Exec=" + QuoteExecArgument(program_path) + "\n";
    text +=
        "Path=" + EscapeValue(start_folder.empty() ? FolderOf(program_path) : start_folder) + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return files.Replace(file, text) != WriteResult::Failed;
}

void XdgAutostart::Set(bool on) {
    const std::string program = ProgramPath(files_);
    if (program.empty()) {
        return;
    }
    // The entry is a convenience: a failed write shows nothing, as the buttons never do.
    (void)SetAutostart(files_, on, "Orbilux", program, start_folder_);
}

}  // namespace orbilux
