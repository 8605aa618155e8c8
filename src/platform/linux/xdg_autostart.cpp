#include "platform/linux/xdg_autostart.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/write_all.h"
#include "platform/linux/xdg_dirs.h"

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

bool SetAutostart(bool on, const std::string& name, const std::string& program_path,
                  const std::string& start_folder) {
    const std::string folder = AutostartFolder();
    const std::string file = folder + "/" + name + ".desktop";
    if (!on) {
        return unlink(file.c_str()) == 0 || errno == ENOENT;
    }
    if (!MakeFolders(folder)) {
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

    std::string tmp = file + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, text) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(tmp.c_str(), file.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

void XdgAutostart::Set(bool on) {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) {
        return;
    }
    // The entry is a convenience: a failed write shows nothing, as the buttons never do.
    (void)SetAutostart(on, "Orbilux", std::string(buf, static_cast<size_t>(n)), start_folder_);
}

}  // namespace orbilux
