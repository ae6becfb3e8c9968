#pragma once
// The live capture tests' fixture: the real program started live on a private X server (the
// desktop run of the e2e binary sets QM_LIVE_E2E), with xclip (one target per copy) and
// multi_target_copy.py (several at once) as the programs that copy (each the source of its
// copies) and an xterm in the foreground; what it captured is read back through the loopback
// API.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm::test {

inline constexpr std::string_view kSourceTitle = "qm-capture-source";

// The smallest whole PNG: one white pixel.
inline std::string one_pixel_png() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
        0xD7, 0x63, 0xF8, 0xFF, 0xFF, 0x3F, 0x00, 0x05, 0xFE, 0x02, 0xFE, 0xDC, 0xCC, 0x59,
        0xE7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Puts the file's bytes on the clipboard under the target, as another program does. xclip
// stays behind to serve them until the next copy takes over, so its output goes nowhere (our
// readers would wait for it to close).
inline void xclip_copy(const std::filesystem::path& file, std::string_view target = {}) {
    const std::string target_option = target.empty() ? "" : " -t '" + std::string(target) + "'";
    Child xclip({"sh", "-c",
                 "xclip -selection clipboard -i" + target_option + " \"$1\" >/dev/null 2>&1", "sh",
                 file.string()});
    EXPECT_EQ(xclip.exit_code(), 0) << xclip.err();
}

class LiveCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QM_LIVE_E2E") == nullptr) {
            GTEST_SKIP() << "runs only on the private X server of the desktop run";
        }
        // The application in the foreground, which the copies made behind it are not from.
        source_ = std::make_unique<XtermWitness>(
            XtermOptions{.title = std::string(kSourceTitle), .command = "cat"});
        ASSERT_TRUE(source_->ready()) << source_->error();
        host_ = std::make_unique<test::ProgramHost>(folder_ / "data",
                                                    std::vector<std::string>{"--test-instance"});
        ASSERT_TRUE(host_->ready());
        session_ = host_->ok("clip.webSession.create").at("sessionId");
    }
    void TearDown() override {
        if (source_) {
            source_->close();
        }
    }

    // The history's rows, newest first.
    std::vector<Json> items() {
        const Json found = host_->ok("clip.items.search", {{"webSessionId", session_}});
        return found.at("items").get<std::vector<Json>>();
    }
    // Polls the history until `done` holds for its rows; false after the hang guard.
    bool wait_for_items(const std::function<bool(const std::vector<Json>&)>& done) {
        const auto deadline = Clock::now() + kHangGuard;
        while (Clock::now() < deadline) {
            if (done(items())) {
                return true;
            }
        }
        return false;
    }
    static bool has_text(const std::vector<Json>& rows, std::string_view text) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const Json& row) { return row.value("displayText", "") == text; });
    }
    void copy_text(std::string_view text) {
        const auto file = folder_ / "copy.txt";
        write_file(file, text);
        xclip_copy(file);
    }
    // Copies the text with an xclip of its own and waits until the X server names that xclip the
    // owner: xclip takes the clipboard in a process of its own after the command returned, on a
    // busy machine a while later, so a pause between copies counts from the copy the server holds.
    bool copy_text_held(const std::string& text) {
        copy_text(text);
        return poll_until(
            [&] { return output_of("xclip -selection clipboard -o 2>/dev/null") == text; });
    }
    // The rows' texts, oldest first.
    std::vector<std::string> texts_oldest_first() {
        std::vector<std::string> texts;
        for (const Json& row : items()) {
            texts.insert(texts.begin(), row.value("displayText", ""));
        }
        return texts;
    }

    // Takes the clipboard with every target at once, as a browser or a password manager does:
    // the owner serves its targets until the next copy takes over, and writes a line for each
    // conversion it answered ("sent TARGET"). The requests for `answer_when_replaced` are
    // answered only once the next copy took over ("asked TARGET" as each comes).
    std::unique_ptr<Child> offer(const std::vector<std::pair<std::string, std::string>>& targets,
                                 const std::string& answer_when_replaced = {}) {
        std::vector<std::string> args = {"/usr/bin/python3", source_file(QM_MULTI_TARGET_COPY)};
        if (!answer_when_replaced.empty()) {
            args.insert(args.end(), {"--answer-when-replaced", answer_when_replaced});
        }
        for (const auto& [target, bytes] : targets) {
            const auto file = folder_ / ("offer-" + std::to_string(offered_files_++));
            write_file(file, bytes);
            args.push_back(target);
            args.push_back(file.string());
        }
        auto owner = std::make_unique<Child>(args);
        EXPECT_TRUE(owner->wait_for_out("ready\n")) << owner->err();
        return owner;
    }

    test::TempFolder folder_;
    int offered_files_ = 0;
    std::unique_ptr<XtermWitness> source_;
    std::unique_ptr<test::ProgramHost> host_;
    std::string session_;
};

}  // namespace qm::test
