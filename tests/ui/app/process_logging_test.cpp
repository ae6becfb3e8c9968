/*
 * Checks the two kinds of logger a process sets up: a terse one for standard error, and the host
 * logger that writes to a rotating file and to standard error. Temporary streams take the place of
 * the process's own, and a temporary folder holds the log files, so the tests can compare what was
 * written. The host logger's level comes from a filter text, given in the settings or read from
 * SPDLOG_LEVEL. Tests that replace spdlog's default logger keep a restorer alive for their whole
 * length, since that logger and the variable are shared by the process.
 */
#include "ui/app/process_logging.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "tests/support/temp_folder.h"

namespace qm {
namespace {

// A stream whose content the test reads back.
class CapturedStream {
public:
    // Loggers write through the raw pointer from get(), so the tests declare the stream before the
    // logger; it is then closed after the logger is gone.
    CapturedStream() : file_(std::tmpfile()) {}
    ~CapturedStream() { std::fclose(file_); }
    // A copy would hold the same FILE and close it a second time.
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    std::FILE* get() const { return file_; }
    // Returns the whole content from the start, whatever the current position. Reading on to the
    // end of the file leaves the position there, so a later write would be appended.
    std::string text() const {
        std::fflush(file_);
        std::rewind(file_);
        std::string out;
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            out.append(buffer, got);
        }
        return out;
    }

private:
    std::FILE* file_;
};

std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    // The search goes on one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Keeps spdlog's default logger and the log variables as they were before the test.
class DefaultLoggerRestorer {
public:
    DefaultLoggerRestorer() : previous_(spdlog::default_logger()) {
        if (const char* level = std::getenv("SPDLOG_LEVEL")) {
            // Copied into a string, because a later setenv or unsetenv may invalidate the pointer
            // from getenv.
            level_ = level;
        }
    }
    ~DefaultLoggerRestorer() {
        spdlog::set_default_logger(previous_);
        if (level_) {
            ::setenv("SPDLOG_LEVEL", level_->c_str(), 1);
        } else {
            ::unsetenv("SPDLOG_LEVEL");
        }
    }
    DefaultLoggerRestorer(const DefaultLoggerRestorer&) = delete;
    DefaultLoggerRestorer& operator=(const DefaultLoggerRestorer&) = delete;

private:
    // Shared ownership keeps the earlier logger alive while another one is the default.
    std::shared_ptr<spdlog::logger> previous_;
    // Empty when the variable was not set, in which case the destructor removes it and does not
    // leave a blank value behind.
    std::optional<std::string> level_;
};

TEST(StderrLogger, WritesWarningsAndErrorsAsOneLineEach) {
    CapturedStream stream;
    const auto logger = make_stderr_logger(stream.get());
    logger->warn("careful {}", 1);
    logger->info("not shown");
    logger->debug("not shown");
    logger->trace("not shown");
    logger->error("broken");
    logger->critical("very broken");
    logger->flush();
    // Critical has no label of its own and comes out as ERROR. The three levels below warn leave
    // no trace, not even an empty line.
    EXPECT_EQ(stream.text(), "WARN: careful 1\nERROR: broken\nERROR: very broken\n");
    EXPECT_FALSE(logger->should_log(spdlog::level::info));
    EXPECT_TRUE(logger->should_log(spdlog::level::warn));
}

TEST(StderrLogger, IsInstalledAsTheDefaultLogger) {
    // It needs a name: an unnamed temporary would put the old logger back at the end of this
    // statement.
    const DefaultLoggerRestorer restore;
    install_stderr_logger();
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::warn);
    EXPECT_FALSE(spdlog::default_logger()->should_log(spdlog::level::info));
}

TEST(HostLog, FilterComesFromTheLevelVariable) {
    using spdlog::level::level_enum;
    struct Case {
        // std::nullopt means that the variable is absent.
        std::optional<std::string_view> filter;
        level_enum level;
    };
    // An entry named stowlark-host beats a bare level wherever it stands:
    // "stowlark-host=trace,warn" and the reverse order both give trace. Entries for other names
    // are passed over, so "other=trace,error" gives err, while "other=trace" alone leaves the
    // default, info. Capitals ("TRACE") and spaces around the text are accepted.
    const std::vector<Case> cases = {
        {std::nullopt, spdlog::level::info},
        {"", spdlog::level::info},
        {"debug", spdlog::level::debug},
        {"TRACE", spdlog::level::trace},
        {"warn", spdlog::level::warn},
        {"warning", spdlog::level::warn},
        {"err", spdlog::level::err},
        {"off", spdlog::level::off},
        {" debug ", spdlog::level::debug},
        {"stowlark-host=trace,warn", spdlog::level::trace},
        {"warn,stowlark-host=trace", spdlog::level::trace},
        {"other=trace,error", spdlog::level::err},
        {"other=trace", spdlog::level::info},
        // a directive that does not parse drops the whole filter
        {"verbose", spdlog::level::info},
        {"debug,nonsense", spdlog::level::info},
        {"=debug", spdlog::level::info},
        {"stowlark-host=", spdlog::level::info},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host_log_level(c.filter), c.level) << c.filter.value_or("<absent>");
    }
}

TEST(HostLog, AppendsToTheLogFileAcrossStarts) {
    test::TempFolder folder;
    CapturedStream out;
    CapturedStream err;
    HostLogSettings settings;
    settings.standard_output = out.get();
    settings.standard_error = err.get();
    {
        // The logger ends with this block, so the next block has to open the existing file again,
        // as a second start of the program would.
        const auto logger = make_native_host_logger(folder.path(), settings);
        logger->info("first run line");
        logger->debug("hidden debug line");
    }
    {
        const auto logger = make_native_host_logger(folder.path(), settings);
        logger->warn("second run line");
    }
    const std::string file = test::read_test_file(host_log_file_path(folder.path()));
    EXPECT_EQ(host_log_file_path(folder.path()), folder / "stowlark-host.log");
    // One start line per logger made; two of them show that the second start did not empty the
    // file.
    EXPECT_EQ(count_of(file, "Native host service starting without a web view"), 2U);
    EXPECT_LT(file.find("first run line"), file.find("second run line"));
    EXPECT_EQ(file.find("hidden debug line"), std::string::npos);
    EXPECT_NE(file.find("[stowlark-host]"), std::string::npos);
    EXPECT_NE(file.find("[info]"), std::string::npos);
    // No escape byte may reach the file, so colour codes have to stay out of it.
    EXPECT_EQ(file.find('\x1b'), std::string::npos);
    // The same lines reach standard error; standard output gets nothing.
    EXPECT_EQ(count_of(err.text(), "Native host service starting without a web view"), 2U);
    EXPECT_NE(err.text().find("second run line"), std::string::npos);
    EXPECT_EQ(out.text(), "");
}

// The log files of the folder, by name, with their sizes.
std::map<std::string, std::uintmax_t> log_files(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = entry.file_size();
    }
    return files;
}

TEST(HostLog, RotatesBySizeKeepingTheCurrentNameAndItsPermissions) {
    test::TempFolder folder;
    CapturedStream err;
    HostLogSettings settings;
    settings.standard_error = err.get();
    // Small enough to force several rotations: 300 lines of at least 70 characters are over 21000
    // bytes, while three files of 4096 hold 12288. The oldest lines are therefore dropped.
    settings.max_file_bytes = 4096;
    // Counts the numbered copies without the current file, hence the three files expected below.
    settings.rotated_files = 2;
    {
        const auto logger = make_native_host_logger(folder.path(), settings);
        ::chmod(host_log_file_path(folder.path()).c_str(), 0600);
        // The mode was set to 0600 after the file was created and before any of these lines, so
        // the files that rotation creates have to take it over.
        for (int i = 0; i < 300; ++i) {
            logger->info("line {:04} {}", i, std::string(60, 'x'));
        }
    }
    EXPECT_EQ(rotated_host_log_file_path(folder.path(), 1), folder / "stowlark-host.1.log");
    const auto files = log_files(folder.path());
    EXPECT_EQ(files.size(), 3U);
    for (const std::string name :
         {"stowlark-host.log", "stowlark-host.1.log", "stowlark-host.2.log"}) {
        ASSERT_TRUE(files.contains(name)) << name;
        EXPECT_LE(files.at(name), settings.max_file_bytes) << name;
        const std::string text = test::read_test_file(folder / name);
        EXPECT_TRUE(text.ends_with('\n')) << name;  // lines are never split between files
        struct stat status {};
        ASSERT_EQ(::stat((folder / name).c_str(), &status), 0);
        // The mask drops the file type bits that st_mode also holds.
        EXPECT_EQ(status.st_mode & 0777, 0600U) << name;
    }
    // The newest lines are in the current file, the ones before them in the first copy.
    const std::string current = test::read_test_file(folder / "stowlark-host.log");
    const std::string first_copy = test::read_test_file(folder / "stowlark-host.1.log");
    EXPECT_NE(current.find("line 0299 "), std::string::npos);
    const std::size_t first_in_current = current.find("line ");
    ASSERT_NE(first_in_current, std::string::npos);
    const int first_number = std::stoi(current.substr(first_in_current + 5, 4));
    std::string before = std::to_string(first_number - 1);
    // Pads to the four digits that {:04} wrote: "264" gets 4 - 3 = 1 zero and becomes "0264".
    before.insert(0, 4 - before.size(), '0');
    EXPECT_NE(first_copy.find("line " + before + " "), std::string::npos);
    // A later start goes on in the current file.
    const auto logger = make_native_host_logger(folder.path(), settings);
    logger->info("after the restart");
    EXPECT_NE(test::read_test_file(host_log_file_path(folder.path())).find("after the restart"),
              std::string::npos);
    // The restart reuses the three names and adds no file.
    EXPECT_EQ(log_files(folder.path()).size(), 3U);
}

TEST(HostLog, DebugLinesPassWhenTheFilterAsks) {
    test::TempFolder folder;
    CapturedStream err;
    HostLogSettings settings;
    settings.filter = "debug";
    settings.standard_error = err.get();
    const auto logger = make_native_host_logger(folder.path(), settings);
    logger->debug("shown debug line");
    logger->trace("hidden trace line");
    // The logger is still alive here, so its lines must reach the file without waiting for it to
    // be closed.
    const std::string file = test::read_test_file(host_log_file_path(folder.path()));
    EXPECT_NE(file.find("shown debug line"), std::string::npos);
    EXPECT_EQ(file.find("hidden trace line"), std::string::npos);
}

TEST(HostLog, FallsBackToStandardOutputWhenTheFileCannotBeOpened) {
    test::TempFolder folder;
    // A folder where the log file should be: opening it for writing fails (also for root).
    std::filesystem::create_directories(folder / "stowlark-host.log");
    CapturedStream out;
    CapturedStream err;
    HostLogSettings settings;
    settings.standard_output = out.get();
    settings.standard_error = err.get();
    const auto logger = make_native_host_logger(folder.path(), settings);
    // Standard output is the single sink now; in this case standard error is not used either, as
    // the last check shows.
    ASSERT_EQ(logger->sinks().size(), 1U);
    logger->info("after the failure");

    const std::string text = out.text();
    // Two lines in all: the warning about the file and the message logged afterwards.
    EXPECT_EQ(count_of(text, "\n"), 2U) << text;
    EXPECT_EQ(count_of(text, "[warning] Native host log file could not be opened"), 1U) << text;
    // 21 is EISDIR on Linux, the result of opening a folder for writing.
    EXPECT_NE(text.find("error=\"Is a directory (os error 21)\""), std::string::npos) << text;
    EXPECT_NE(text.find("path=\"" + (folder / "stowlark-host.log").string() + "\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("after the failure"), std::string::npos);
    // The usual start line is left out; the warning takes its place.
    EXPECT_EQ(text.find("starting without a web view"), std::string::npos);
    EXPECT_EQ(err.text(), "");
}

TEST(HostLog, InitInstallsTheDefaultLoggerWithTheVariablesFilter) {
    // Declared first and so destroyed last, after the loggers held by this test's own variables
    // have been released.
    const DefaultLoggerRestorer restore;
    test::TempFolder folder;
    ::setenv("SPDLOG_LEVEL", "debug", 1);
    const auto debug_logger = init_native_host_logging(folder.path());
    EXPECT_EQ(spdlog::default_logger(), debug_logger);
    EXPECT_EQ(debug_logger->level(), spdlog::level::debug);

    ::setenv("SPDLOG_LEVEL", "no-such-level", 1);
    // A level that cannot be read does not make the setup fail; the default, info, applies.
    EXPECT_EQ(init_native_host_logging(folder.path())->level(), spdlog::level::info);
    ::unsetenv("SPDLOG_LEVEL");
    const auto logger = init_native_host_logging(folder.path());
    EXPECT_EQ(logger->level(), spdlog::level::info);
    // The file and standard error.
    EXPECT_EQ(logger->sinks().size(), 2U);
    // Three calls to init in the same folder append three start lines to one file.
    EXPECT_EQ(count_of(test::read_test_file(host_log_file_path(folder.path())),
                       "starting without a web view"),
              3U);
}

}  // namespace
}  // namespace qm
