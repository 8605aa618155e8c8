// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/desktop/xdg_autostart.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/files/linux_file_system.h"

namespace orbilux {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Undoes the two layers a desktop-entry reader takes off an Exec value holding one quoted
// argument: first the string-value escapes (\\ \s \n \t \r), then the quoting.
std::string UnquoteExec(const std::string& value) {
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        const char n = i + 1 < value.size() ? value[i + 1] : '\0';
        if (value[i] == '\\' && (n == '\\' || n == 's' || n == 'n' || n == 't' || n == 'r')) {
            unescaped += n == 's'   ? ' '
                         : n == 'n' ? '\n'
                         : n == 't' ? '\t'
                         : n == 'r' ? '\r'
                                    : '\\';
            ++i;
        } else {
            unescaped += value[i];
        }
    }
    if (unescaped.size() < 2 || unescaped.front() != '"' || unescaped.back() != '"') {
        return "<not quoted>";
    }
    std::string arg;
    for (size_t i = 1; i + 1 < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (c == '\\') {
            arg += unescaped[++i];
        } else if (c == '%' && unescaped[i + 1] == '%') {
            arg += '%';
            ++i;
        } else {
            arg += c;
        }
    }
    return arg;
}

std::string KeyOf(const std::string& entry, const std::string& key) {
    std::istringstream in(entry);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "<missing>";
}

class XdgAutostartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orbilux-xdg-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        Save("XDG_CONFIG_HOME", &old_config_, &had_config_);
        Save("HOME", &old_home_, &had_home_);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override {
        Restore("XDG_CONFIG_HOME", old_config_, had_config_);
        Restore("HOME", old_home_, had_home_);
        fs::remove_all(root_);
    }
    static void Save(const char* name, std::string* value, bool* had) {
        const char* v = getenv(name);
        *had = v != nullptr;
        *value = *had ? v : "";
    }
    static void Restore(const char* name, const std::string& value, bool had) {
        if (had) {
            setenv(name, value.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

    Log log_{LogLevel::Warn};
    LinuxFileSystem files_{log_};
    fs::path root_;
    std::string old_config_, old_home_;
    bool had_config_ = false, had_home_ = false;
};

TEST_F(XdgAutostartTest, WritesAnEntryThatStartsTheProgramInItsFolder) {
    const fs::path entry = root_ / "config/autostart/Orbilux.desktop";
    ASSERT_TRUE(SetAutostart(files_, true, "Orbilux", "/opt/orbilux/orbilux"));
    const std::string text = ReadFile(entry);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(KeyOf(text, "Type"), "Application");
    EXPECT_EQ(KeyOf(text, "Name"), "Orbilux");
    EXPECT_EQ(KeyOf(text, "Exec"), "\"/opt/orbilux/orbilux\"");
    EXPECT_EQ(KeyOf(text, "Path"), "/opt/orbilux");

    // Twice on overwrites; nothing but the entry is left in the folder.
    ASSERT_TRUE(SetAutostart(files_, true, "Orbilux", "/usr/bin/orbilux"));
    EXPECT_EQ(KeyOf(ReadFile(entry), "Exec"), "\"/usr/bin/orbilux\"");
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()),
              1);

    ASSERT_TRUE(SetAutostart(files_, false, "Orbilux", "/usr/bin/orbilux"));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(SetAutostart(files_, false, "Orbilux", "/usr/bin/orbilux"));  // already gone
}

TEST_F(XdgAutostartTest, AnInstalledProgramStartsInItsWorkingFolder) {
    ASSERT_TRUE(
        SetAutostart(files_, true, "Orbilux", "/usr/bin/orbilux", "/home/me/.config/orbilux"));
    const std::string text = ReadFile(root_ / "config/autostart/Orbilux.desktop");
    EXPECT_EQ(KeyOf(text, "Exec"), "\"/usr/bin/orbilux\"");
    EXPECT_EQ(KeyOf(text, "Path"), "/home/me/.config/orbilux");
}

TEST_F(XdgAutostartTest, ExecQuotesEveryReservedCharacter) {
    struct Case {
        std::string path;
        std::string exec;
    };
    const Case cases[] = {
        {"/home/me/My Programs/orbilux", "\"/home/me/My Programs/orbilux\""},
        {"/a/\"q\"/x", "\"/a/\\\\\"q\\\\\"/x\""},
        {"/a/$HOME/`id`/x", "\"/a/\\\\$HOME/\\\\`id\\\\`/x\""},
        {"/a/back\\slash/x", "\"/a/back\\\\\\\\slash/x\""},
        {"/a/100%/x", "\"/a/100%%/x\""},
        {"/a/Свет/x", "\"/a/Свет/x\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteExecArgument(c.path), c.exec) << c.path;
        EXPECT_EQ(UnquoteExec(QuoteExecArgument(c.path)), c.path) << c.path;
        ASSERT_TRUE(SetAutostart(files_, true, "Orbilux", c.path));
        const std::string text = ReadFile(root_ / "config/autostart/Orbilux.desktop");
        EXPECT_EQ(KeyOf(text, "Exec"), c.exec) << c.path;
    }
}

TEST_F(XdgAutostartTest, FallsBackToTheHomeConfigFolder) {
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AutostartFolder(), (root_ / "home/.config/autostart").string());
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    EXPECT_EQ(AutostartFolder(), (root_ / "home/.config/autostart").string());
    ASSERT_TRUE(SetAutostart(files_, true, "Orbilux", "/opt/o/orbilux"));
    EXPECT_TRUE(fs::exists(root_ / "home/.config/autostart/Orbilux.desktop"));
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(XdgAutostartTest, AFolderThatCannotBeMadeFails) {
    // A file where the config folder should be.
    std::ofstream(root_ / "config") << "x";
    EXPECT_FALSE(SetAutostart(files_, true, "Orbilux", "/opt/o/orbilux"));
}

}  // namespace
}  // namespace orbilux
