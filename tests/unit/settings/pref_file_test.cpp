// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/pref_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "settings/number_from_text.h"
#include "settings/pref_text.h"
#include "support/other_user.h"
#include "support/real_files.h"
#include "support/temp_folder.h"

namespace orbilux {
namespace {

using test_support::ReadBytes;
using test_support::RealFiles;
using test_support::RunUnprivileged;
using test_support::TempFolder;
using test_support::WriteBytes;

constexpr const char* kFile = "test.dat";

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    return names;
}

// The operations of an open file, so that each rule runs both on a file on disk (PrefFile) and on
// the bytes alone (PrefText).
class Prefs {
  public:
    virtual ~Prefs() = default;
    virtual bool SelectGroup(std::string_view name) = 0;
    virtual std::string GetText(std::string_view key, std::string_view def) = 0;
    virtual int32_t GetNumber(std::string_view key, int32_t def) = 0;
    virtual void SetText(std::string_view key, std::string_view value) = 0;
    virtual void SetNumber(std::string_view key, int32_t value) = 0;
    virtual void RemoveKey(std::string_view key) = 0;
};

template <typename T>
class PrefsOf final : public Prefs {
  public:
    explicit PrefsOf(T& t) : t_(t) {}
    bool SelectGroup(std::string_view name) override { return t_.SelectGroup(name); }
    std::string GetText(std::string_view key, std::string_view def) override {
        return t_.GetText(key, def);
    }
    int32_t GetNumber(std::string_view key, int32_t def) override { return t_.GetNumber(key, def); }
    void SetText(std::string_view key, std::string_view value) override {
        t_.SetText(key, value);
        wrote = true;
    }
    void SetNumber(std::string_view key, int32_t value) override {
        t_.SetNumber(key, value);
        wrote = true;
    }
    void RemoveKey(std::string_view key) override {
        if constexpr (std::is_same_v<decltype(t_.RemoveKey(key)), bool>) {
            wrote = t_.RemoveKey(key) || wrote;
        } else {
            t_.RemoveKey(key);
        }
    }
    bool wrote = false;

  private:
    T& t_;
};

// One rule of the format: the file before (nullopt: missing), what is done to it while it is
// open (reads are checked inside), and the bytes after Close (nullopt: still missing).
struct FormatCase {
    const char* name;
    std::optional<std::string> before;
    std::function<void(Prefs&)> act;
    std::optional<std::string> after;
};

std::string Utf8Cyrillic() {
    return "\xD0\x9F\xD1\x80\xD0\xB8";  // "При" in UTF-8
}

const std::vector<FormatCase>& FormatCases() {
    static const std::vector<FormatCase> cases = {
        {"NoSpacesAroundEqualsReadAndWrittenWithOne", "key=value\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetText("key", "d"), "value");
             f.SetText("other", "x");
         },
         "key = value\r\nother = x\r\n"},
        {"IndentedKeyWithBlanksGivesBareValue", "  \t Key \t =  \t value 12 \t\n   n = \t 42 \t\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetText("key", "d"), "value 12");
             EXPECT_EQ(NumberFromText(f.GetText("n", "d")), 42);
             EXPECT_EQ(f.GetNumber("n", 7), 42);
             f.SetNumber("n", 43);
         },
         // The stored value keeps its trailing blanks; only reads trim them.
         "Key = value 12 \t\r\nn = 43\r\n"},
        {"SecondEqualsAndSemicolonBelongToValue", "a = b=c ; d\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetText("a", "d"), "b=c ; d");
             f.SetText("z", "1");
         },
         "a = b=c ; d\r\nz = 1\r\n"},
        {"CommentsGetExactlyOneSpace", ";x\n;  y\n;\tz\n", [](Prefs& f) { f.SetText("k", "v"); },
         "; x\r\n;  y\r\n; \tz\r\nk = v\r\n"},
        {"HeaderWithSpacesIsItsOwnGroup", "[ MainWin ]\nk=1\n",
         [](Prefs& f) {
             EXPECT_FALSE(f.SelectGroup("MainWin"));
             EXPECT_EQ(f.GetText("k", "d"), "d");
             EXPECT_TRUE(f.SelectGroup(" mainWIN "));
             EXPECT_EQ(f.GetText("k", "d"), "1");
         },
         "[ MainWin ]\nk=1\n"},
        {"LowerCaseHeaderFound", "[mainwin]\nk=1\n",
         [](Prefs& f) {
             EXPECT_TRUE(f.SelectGroup("MainWin"));
             EXPECT_EQ(f.GetText("K", "d"), "1");
         },
         "[mainwin]\nk=1\n"},
        {"TextAfterBracketDroppedAndMissingBracketAdded", "[G] junk\n[H\nk=2\n",
         [](Prefs& f) {
             EXPECT_TRUE(f.SelectGroup("H"));
             EXPECT_EQ(f.GetText("k", "d"), "2");
             f.SetText("k", "3");
         },
         "[G]\r\n[H]\r\nk = 3\r\n"},
        {"KeyWithoutEqualsHasEmptyValue", "lonely\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetText("lonely", "d"), "");
             EXPECT_EQ(f.GetNumber("lonely", 7), 0);
             f.SetText("x", "1");
         },
         "lonely = \r\nx = 1\r\n"},
        {"KeyCaseIgnoredAndReplacedByWrittenCase", "KeY=5\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetNumber("key", 0), 5);
             f.SetNumber("kEy", 6);
         },
         "kEy = 6\r\n"},
        {"OnlyLatinLettersFoldCase", "\xC0=1\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetText("\xE0", "d"), "d");  // CP1251 "А" and "а" differ
             EXPECT_EQ(f.GetText("\xC0", "d"), "1");
         },
         "\xC0=1\n"},
        {"DuplicateKeyFirstReadAndWrittenSecondKept", "a=1\na=2\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetText("a", "d"), "1");
             f.SetText("a", "3");
         },
         "a = 3\r\na = 2\r\n"},
        {"NoDigitsReadAsZeroNotDefault", "n=abc\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetNumber("n", 9), 0);
             EXPECT_EQ(f.GetNumber("missing", 9), 9);
         },
         "n=abc\n"},
        {"GetNumberSignsAndWrap", "a= -12abc\nb=+7\nc=4294967301\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetNumber("a", 0), -12);
             EXPECT_EQ(f.GetNumber("b", 0), 7);
             EXPECT_EQ(f.GetNumber("c", 0), 5);
         },
         "a= -12abc\nb=+7\nc=4294967301\n"},
        {"ThreeKeysCreateMissingFile", std::nullopt,
         [](Prefs& f) {
             f.SetText("a", "1");
             f.SetNumber("b", -2);
             f.SetText("c", "");
             EXPECT_EQ(f.GetText("b", "d"), "-2");  // reads see the memory state
         },
         "a = 1\r\nb = -2\r\nc = \r\n"},
        {"MissingFileWithoutWritesNotCreated", std::nullopt,
         [](Prefs& f) { EXPECT_EQ(f.GetText("a", "d"), "d"); }, std::nullopt},
        {"NewKeyGoesAboveFirstHeader", "[G]\nk=1\n", [](Prefs& f) { f.SetText("top", "v"); },
         "top = v\r\n[G]\r\nk = 1\r\n"},
        {"NewKeyAtEndOfMiddleGroup", "[A]\na=1\n[B]\nb=1\n",
         [](Prefs& f) {
             EXPECT_TRUE(f.SelectGroup("a"));
             f.SetText("a2", "2");
         },
         "[A]\r\na = 1\r\na2 = 2\r\n[B]\r\nb = 1\r\n"},
        {"MissingGroupPendingUntilFirstWrite", "a=1\n[G]\nk=1\n",
         [](Prefs& f) {
             EXPECT_FALSE(f.SelectGroup("New"));
             EXPECT_EQ(f.GetText("a", "d"), "d");  // a pending group finds nothing
             f.SetText("x", "y");
             f.SetText("x2", "z");  // same, now existing, group
             EXPECT_EQ(f.GetText("x", "d"), "y");
             EXPECT_TRUE(f.SelectGroup(""));
             EXPECT_EQ(f.GetText("a", "d"), "1");
         },
         "a = 1\r\n[G]\r\nk = 1\r\n[New]\r\nx = y\r\nx2 = z\r\n"},
        {"SelectGroupAgainClearsPending", "a=1\n",
         [](Prefs& f) {
             EXPECT_FALSE(f.SelectGroup("New"));
             EXPECT_TRUE(f.SelectGroup(""));
             f.SetText("b", "2");
         },
         "a = 1\r\nb = 2\r\n"},
        {"UntouchedWithoutWrites", "  odd  =  spacing \r\n\r\n\n[ g ] tail\n;c\n\tx\r",
         [](Prefs& f) {
             EXPECT_EQ(f.GetText("odd", "d"), "spacing");
             EXPECT_TRUE(f.SelectGroup(" g "));
             EXPECT_EQ(f.GetText("x", "d"), "");
         },
         "  odd  =  spacing \r\n\r\n\n[ g ] tail\n;c\n\tx\r"},
        {"AnyRunOfCrLfEndsALine", "a=1\rb=2\n\n\nc=3\r\n\r\rd=4",
         [](Prefs& f) {
             EXPECT_EQ(f.GetText("a", ""), "1");
             EXPECT_EQ(f.GetText("b", ""), "2");
             EXPECT_EQ(f.GetText("c", ""), "3");
             EXPECT_EQ(f.GetText("d", ""), "4");
             f.SetText("e", "5");
         },
         "a = 1\r\nb = 2\r\nc = 3\r\nd = 4\r\ne = 5\r\n"},
        {"Utf8MarkValuesOneBytePerCharacter",
         "\xEF\xBB\xBF"
         "name=" +
             Utf8Cyrillic() + "\ncafe=caf\xC3\xA9\n\xC3\xA9=x\n",
         [](Prefs& f) {
             EXPECT_EQ(f.GetText("name", "d"), "???");
             EXPECT_EQ(f.GetText("cafe", "d"), "caf\xE9");
             EXPECT_EQ(f.GetText("\xE9", "d"), "x");  // keys compared in UTF-8
             f.SetText("w", "\xE9\xFF");
             EXPECT_EQ(f.GetText("w", "d"), "\xE9\xFF");
         },
         "\xEF\xBB\xBF\r\nname = " + Utf8Cyrillic() +
             "\r\ncafe = caf\xC3\xA9\r\n\xC3\xA9 = x\r\nw = \xC3\xA9\xC3\xBF\r\n"},
        {"Utf8MarkAloneIsUtf8File", "\xEF\xBB\xBF", [](Prefs& f) { f.SetText("k", "v"); },
         "\xEF\xBB\xBF\r\nk = v\r\n"},
        {"ShortFileIsNeverUtf8", "\xEF\xBB", [](Prefs& f) { f.SetText("k", "\xE9"); },
         "\xEF\xBB = \r\nk = \xE9\r\n"},
        {"EightBitKeyBeginningWithTheMarkStaysEightBit", " \xEF\xBB\xBF[\n[g]\n",
         [](Prefs& f) { f.SetText("k", "v"); }, " \xEF\xBB\xBF[ = \r\nk = v\r\n[g]\r\n"},
        {"BrokenUtf8ReadsAsQuestionMarks", "\xEF\xBB\xBFv=a\xC3(\xE0\x80\x80z\n",
         [](Prefs& f) { EXPECT_EQ(f.GetText("v", "d"), "a?(???z"); },
         "\xEF\xBB\xBFv=a\xC3(\xE0\x80\x80z\n"},
        {"ValueCutAtLineEndSoItCannotAddKeys", "a=1\n",
         [](Prefs& f) {
             f.SetText("a", "x\r\nInjected = 1");
             EXPECT_EQ(f.GetText("a", "d"), "x");
         },
         "a = x\r\n"},
        {"RemoveKeyDropsEveryLineOfItInTheSectionOnly", "; c\nA=1\nb=2\na = 3\n[G]\na=4\n",
         [](Prefs& f) {
             f.RemoveKey("a");
             EXPECT_EQ(f.GetText("a", "d"), "d");
             ASSERT_TRUE(f.SelectGroup("g"));
             EXPECT_EQ(f.GetText("a", "d"), "4");
         },
         "; c\r\nb = 2\r\n[G]\r\na = 4\r\n"},
        {"RemoveMissingKeyLeavesTheFileUntouched", "b=2\n", [](Prefs& f) { f.RemoveKey("a"); },
         "b=2\n"},
        {"RemoveKeyOfMissingFileCreatesNothing", std::nullopt, [](Prefs& f) { f.RemoveKey("a"); },
         std::nullopt},
        {"RemoveKeyInPendingGroupTouchesNothing", "a=1\n",
         [](Prefs& f) {
             EXPECT_FALSE(f.SelectGroup("g"));
             f.RemoveKey("a");
         },
         "a=1\n"},
        {"EmptyFileOpenedAndClosedStaysEmpty", "",
         [](Prefs& f) { EXPECT_EQ(f.GetText("a", "d"), "d"); }, ""},
    };
    return cases;
}

class PrefFileFormat : public ::testing::TestWithParam<FormatCase> {
  protected:
    TempFolder folder_{TempFolder::Cwd::Enter};
};

TEST_P(PrefFileFormat, ReadWriteAndBytesAfterClose) {
    const FormatCase& c = GetParam();
    if (c.before) {
        WriteBytes(kFile, *c.before);
    }
    PrefFile f{RealFiles()};
    EXPECT_EQ(f.Open(kFile), c.before.has_value());
    EXPECT_FALSE(f.ReadOnly());
    PrefsOf<PrefFile> ops(f);
    c.act(ops);
    f.Close();
    EXPECT_EQ(ReadBytes(kFile), c.after);
    // No temporary file is left beside it.
    EXPECT_EQ(FolderEntries(folder_.path()).size(), c.after ? 1u : 0u);
}

// The same rules on bytes alone, without a disk: what a write-back would write.
TEST_P(PrefFileFormat, SameRulesOnBytesAlone) {
    const FormatCase& c = GetParam();
    PrefText text(c.before.value_or(""));
    PrefsOf<PrefText> ops(text);
    c.act(ops);
    if (ops.wrote) {
        EXPECT_EQ(text.Serialise(), c.after);
    } else {
        EXPECT_EQ(c.before, c.after);  // a file without writes is never written
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, PrefFileFormat, ::testing::ValuesIn(FormatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return info.param.name;
                         });

TEST(PrefFileLifecycle, ReadsGiveDefaultsAndWritesAreIgnoredAfterClose) {
    TempFolder folder{TempFolder::Cwd::Enter};
    WriteBytes(kFile, "a=1\n");
    PrefFile f{RealFiles()};
    ASSERT_TRUE(f.Open(kFile));
    f.Close();
    EXPECT_EQ(f.GetText("a", "d"), "d");
    EXPECT_EQ(f.GetNumber("a", 9), 9);
    f.SetText("b", "2");
    EXPECT_FALSE(f.SelectGroup("G"));
    f.SetText("c", "3");
    f.Close();
    EXPECT_EQ(ReadBytes(kFile), "a=1\n");
}

TEST(PrefFileLifecycle, OpeningAnotherFileWritesTheCurrentOneBack) {
    TempFolder folder{TempFolder::Cwd::Enter};
    PrefFile f{RealFiles()};
    EXPECT_FALSE(f.Open("one.dat"));
    f.SetText("k", "1");
    EXPECT_FALSE(f.Open("two.dat"));
    EXPECT_EQ(f.GetText("k", "d"), "d");
    EXPECT_EQ(ReadBytes("one.dat"), "k = 1\r\n");
    f.SetText("k", "2");
    // The destructor closes with write-back.
    {
        PrefFile g{RealFiles()};
        g.Open("three.dat");
        g.SetText("k", "3");
    }
    EXPECT_EQ(ReadBytes("three.dat"), "k = 3\r\n");
}

TEST(PrefFileSharing, SecondOpenerWhileHeldIsReadOnlyAndLosesItsWrites) {
    TempFolder folder{TempFolder::Cwd::Enter};
    WriteBytes(kFile, "a=1\n");
    PrefFile first{RealFiles()};
    PrefFile second{RealFiles()};
    ASSERT_TRUE(first.Open(kFile));
    EXPECT_FALSE(first.ReadOnly());
    ASSERT_TRUE(second.Open(kFile));
    EXPECT_TRUE(second.ReadOnly());
    EXPECT_EQ(second.GetText("a", "d"), "1");
    second.SetText("a", "from second");
    EXPECT_EQ(second.GetText("a", "d"), "from second");  // seen in memory
    second.Close();
    EXPECT_EQ(ReadBytes(kFile), "a=1\n");

    first.SetText("a", "from first");
    first.Close();
    EXPECT_EQ(ReadBytes(kFile), "a = from first\r\n");

    // Once the holder has closed, the next opener can write again.
    PrefFile third{RealFiles()};
    ASSERT_TRUE(third.Open(kFile));
    EXPECT_FALSE(third.ReadOnly());
}

TEST(PrefFileSharing, BelongsToTheThreadOfItsFirstOpen) {
    TempFolder folder{TempFolder::Cwd::Enter};
    WriteBytes(kFile, "a=1\n");
    PrefFile mine{RealFiles()};
    ASSERT_TRUE(mine.Open(kFile));
    mine.Close();
    PrefFile theirs{RealFiles()};
    std::thread([&] {
        // Another thread's object: this thread cannot use it, and it can use its own.
        EXPECT_FALSE(mine.Open(kFile));
        EXPECT_EQ(mine.GetText("a", "d"), "d");
        mine.SetText("a", "2");
        mine.Close();
        EXPECT_TRUE(theirs.Open(kFile));
        theirs.Close();
    }).join();
    EXPECT_EQ(ReadBytes(kFile), "a=1\n");
    EXPECT_FALSE(theirs.Open(kFile));
    ASSERT_TRUE(mine.Open(kFile));
    EXPECT_EQ(mine.GetText("a", "d"), "1");
    mine.SetText("a", "3");
    mine.Close();
    EXPECT_EQ(ReadBytes(kFile), "a = 3\r\n");
}

// As the user nobody (when run as root, who writes through any mode), so that the modes count.
TEST(PrefFileSharing, WriteProtectedFileIsReadOnly) {
    TempFolder folder{TempFolder::Cwd::Enter};
    chmod(folder.path().c_str(), 0755);
    WriteBytes(kFile, "a=1\n");
    chmod(kFile, 0444);
    EXPECT_TRUE(RunUnprivileged([] {
        Log log(LogLevel::Warn);
        LinuxFileSystem files(log);
        PrefFile f{files};
        if (!f.Open(kFile) || !f.ReadOnly() || f.GetText("a", "d") != "1") {
            return false;
        }
        f.SetText("a", "2");
        f.Close();
        return true;
    }));
    EXPECT_EQ(ReadBytes(kFile), "a=1\n");
}

TEST(PrefFileWriteBack, KeepsPermissionsAndWritesThroughSymlink) {
    TempFolder folder{TempFolder::Cwd::Enter};
    WriteBytes("real.dat", "a=1\n");
    chmod("real.dat", 0640);
    std::filesystem::create_symlink("real.dat", "link.dat");
    PrefFile f{RealFiles()};
    ASSERT_TRUE(f.Open("link.dat"));
    f.SetText("a", "2");
    f.Close();
    EXPECT_TRUE(std::filesystem::is_symlink("link.dat"));
    EXPECT_EQ(ReadBytes("real.dat"), "a = 2\r\n");
    struct stat st {};
    ASSERT_EQ(stat("real.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A writable file in a folder that allows no temporary file beside it (as the user nobody, when
// run as root): rewritten in place, as the format itself writes, instead of its writes being lost.
TEST(PrefFileWriteBack, UnwritableFolderRewritesAWritableFileInPlace) {
    TempFolder folder{TempFolder::Cwd::Enter};
    WriteBytes(kFile, "a=1\nlonger = than what is written back\n");
    chmod(kFile, 0666);
    chmod(folder.path().c_str(), 0555);
    EXPECT_TRUE(RunUnprivileged([] {
        Log log(LogLevel::Warn);
        LinuxFileSystem files(log);
        PrefFile f{files};
        if (!f.Open(kFile) || f.ReadOnly()) {
            return false;
        }
        f.SetText("a", "2");
        f.Close();
        return true;
    }));
    chmod(folder.path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(kFile), "a = 2\r\nlonger = than what is written back\r\n");
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{kFile});
}

// A failing write, even for root: the file-size limit makes the temporary file's write fail half
// way (EFBIG), as a full disk would.
TEST(PrefFileWriteBack, FailedWriteLeavesOldFileWholeAndNoTemporaryFile) {
    TempFolder folder{TempFolder::Cwd::Enter};
    const std::string old_bytes = "keep = me\r\n[G]\r\nx=1\n";
    WriteBytes(kFile, old_bytes);
    PrefFile f{RealFiles()};
    ASSERT_TRUE(f.Open(kFile));
    f.SetText("big", std::string(4000, 'x'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;  // bytes
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    f.Close();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(ReadBytes(kFile), old_bytes);
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{kFile});
}

TEST(PrefFileOpen, FolderOrUnreadableNameFailsAndDropsWrites) {
    TempFolder folder{TempFolder::Cwd::Enter};
    std::filesystem::create_directory("dir.dat");
    PrefFile f{RealFiles()};
    EXPECT_FALSE(f.Open("dir.dat"));
    EXPECT_EQ(f.GetText("a", "d"), "d");
    f.SetText("a", "1");
    f.Close();
    EXPECT_TRUE(std::filesystem::is_directory("dir.dat"));
    EXPECT_EQ(FolderEntries(folder.path()).size(), 1u);
}

struct NumberCase {
    const char* text;
    int64_t expected;
};

class NumberFromTextRule : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFromTextRule, Reads) {
    EXPECT_EQ(NumberFromText(GetParam().text), GetParam().expected)
        << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Table, NumberFromTextRule,
    ::testing::Values(NumberCase{"-12a", -12}, NumberCase{"$1F", 31}, NumberCase{"%101", 5},
                      NumberCase{"", 0}, NumberCase{"\xCD\xE5\xF2", 0}, NumberCase{" \t 42", 42},
                      NumberCase{"+$ff", 255}, NumberCase{"-$10", -16}, NumberCase{"$", 0},
                      NumberCase{"%2", 0}, NumberCase{"%1012", 5}, NumberCase{"12.7", 12},
                      NumberCase{"\n5", 0}, NumberCase{"--5", 0}, NumberCase{"- 5", 0},
                      NumberCase{"$fFg", 255}, NumberCase{"0x10", 0}, NumberCase{"007", 7},
                      NumberCase{"4294967301", 4294967301},
                      NumberCase{"-9223372036854775808", INT64_MIN},
                      NumberCase{"9223372036854775808", INT64_MIN},
                      NumberCase{"99999999999999999999", 7766279631452241919}));

}  // namespace
}  // namespace orbilux
