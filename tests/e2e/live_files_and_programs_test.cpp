// The real program on a private X server: a copy that offers only HTML, made by xclip, is read
// back through the loopback API; the programs it starts (stand-ins for the default opener and
// the trash helper on PATH) are looked at in /proc and signalled as a user's own would be; a
// file item naming a FIFO is copied back without waiting on it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/util/json.h"
#include "tests/e2e/live_capture_fixture.h"
#include "tests/e2e/live_window_fixture.h"
#include "tests/e2e/program_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/x11_witness.h"

namespace qm {
namespace {

using test::RouteReply;
using test::write_file;
using test::xclip_copy;

class LiveCaptureHtml : public test::LiveCapture {};

// Browsers and editors offer text beside their HTML; a program that offers only text/html must
// not lose the copy: it becomes an HTML item whose plain text is read out of the markup.
TEST_F(LiveCaptureHtml, AnHtmlOnlyCopyBecomesAnHtmlItemWithItsText) {
    struct Case {
        const char* name;
        std::string html;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"a fragment", "<p>Only <b>markup</b> here</p>", {"Only markup here"}},
        {"a whole page",
         "<html><head><title>t</title><style>p{color:red}</style></head><body><h1>Heading</h1>"
         "<p>First &amp; second</p></body></html>",
         {"Heading", "First & second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = items().size();
        const auto file = folder_ / "page.html";
        write_file(file, c.html);
        xclip_copy(file, "text/html");
        ASSERT_TRUE(wait_for_items([&](const std::vector<Json>& rows) {
            return rows.size() == before + 1;
        })) << dump_json_compact(Json(items()));
        const Json newest = items().front();
        EXPECT_EQ(newest.value("kind", ""), "HtmlClipItem") << newest.dump();
        EXPECT_EQ(newest.value("sourceProcessName", ""), "xclip.exe") << newest.dump();
        const Json detail = host_->ok("clip.items.detail.get", {{"id", newest.at("id")}});
        EXPECT_NE(detail.value("htmlData", "").find(c.html), std::string::npos) << detail.dump();
        const std::string text = newest.value("displayText", "");
        for (const std::string& word : c.words) {
            EXPECT_NE(text.find(word), std::string::npos) << newest.dump();
        }
        EXPECT_EQ(text.find('<'), std::string::npos) << newest.dump();
        EXPECT_EQ(text.find("color:red"), std::string::npos) << newest.dump();
    }
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The masks of a process as /proc shows them (hexadecimal words), none when it is gone.
struct SignalMasks {
    std::string blocked;
    std::string ignored;
};

std::optional<SignalMasks> signal_masks(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) {
        return std::nullopt;
    }
    SignalMasks masks;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigBlk:")) {
            masks.blocked = trimmed(line.substr(7));
        } else if (line.starts_with("SigIgn:")) {
            masks.ignored = trimmed(line.substr(7));
        }
    }
    return masks;
}

// Gone, or ended and waiting to be collected by the program that started it.
bool has_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) {
        return true;
    }
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

class LiveStartedPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("QM_LIVE_E2E") == nullptr) {
            GTEST_SKIP() << "runs only on the private X server of the desktop run";
        }
        tools_ = folder_ / "bin";
        std::filesystem::create_directories(tools_);
        // The default opener and the trash helper: each writes its process id under its name
        // and stays, as an application that xdg-open runs itself does, until a signal ends it.
        for (const std::string name : {"xdg-open", "gio"}) {
            const auto tool = tools_ / name;
            const std::string pid_file = (folder_ / (name + ".pid")).string();
            write_file(tool, "#!/bin/sh\necho $$ > '" + pid_file + ".part' && mv '" + pid_file +
                                 ".part' '" + pid_file + "'\nexec tail -f /dev/null\n");
            std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        }
        const char* path = std::getenv("PATH");
        host_ = std::make_unique<test::ProgramHost>(
            folder_ / "data", std::vector<std::string>{"--test-instance"},
            std::vector<std::string>{},
            std::map<std::string, std::string>{
                {"PATH", tools_.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}});
        ASSERT_TRUE(host_->ready());
        session_ = host_->ok("clip.webSession.create").at("sessionId");
    }

    // Runs `start` and gives the process id of the stand-in `tool` it started.
    std::optional<pid_t> started_tool(const std::string& tool, const std::function<void()>& start) {
        const auto pid_file = folder_ / (tool + ".pid");
        std::filesystem::remove(pid_file);
        start();
        if (!test::poll_until([&] { return std::filesystem::exists(pid_file); })) {
            return std::nullopt;
        }
        const auto pid = static_cast<pid_t>(std::stol(test::file_content(pid_file)));
        // The stand-in's shell writes the file and then becomes `tail`: what is looked at is the
        // program as it runs, not the shell between its own steps (it blocks signals around them).
        if (!test::poll_until([&] { return test::process_name(pid) == "tail"; })) {
            return std::nullopt;
        }
        return pid;
    }

    // Moves the file to the trash through its context menu in the file menu opened over its
    // folder; the reply of the entry.
    RouteReply move_to_trash(const std::filesystem::path& file) {
        const auto node = [&](const std::string& session, const Json& item,
                              const std::string& what) {
            return host_->request(
                "POST",
                "/api/menu/sessions/" + session + "/nodes/" + item.value("id", "") + "/" + what,
                "{}");
        };
        const auto item_with = [](const Json& items, const std::string& key, const Json& value) {
            for (const Json& item : items) {
                if (item.value(key, Json()) == value) {
                    return item;
                }
            }
            return Json();
        };
        const RouteReply opened =
            host_->request("POST", "/api/menu/sessions",
                           Json{{"action", "file"}, {"files", file.parent_path().string()}}.dump());
        const Json menu = opened.json();
        const std::string session = menu.value("sessionId", "");
        const Json folder = item_with(menu["root"]["items"], "payload",
                                      Json{{"path", file.parent_path().string()}});
        const Json entry = item_with(node(session, folder, "children").json()["items"], "title",
                                     file.filename().string());
        const Json recycle =
            item_with(node(session, entry, "context-menu").json()["items"], "role", "file-recycle");
        EXPECT_FALSE(recycle.is_null()) << "no way to move " << file << " to the trash";
        return node(session, recycle, "invoke");
    }

    // The history's rows, newest first.
    std::vector<Json> items() {
        const Json found = host_->ok("clip.items.search", {{"webSessionId", session_}});
        return found.at("items").get<std::vector<Json>>();
    }

    test::TempFolder folder_;
    std::filesystem::path tools_;
    std::unique_ptr<test::ProgramHost> host_;
    std::string session_;
};

// The program blocks the exit signals in its own threads and takes them on one of its own; what
// it starts must begin with nothing blocked and nothing ignored, or it would outlive kill,
// Ctrl+C and the end of the session.
TEST_F(LiveStartedPrograms, WhatItStartsHasNoSignalBlockedOrIgnoredAndEndsOnOne) {
    const std::filesystem::path root = std::filesystem::canonical(folder_.path());
    const auto document = root / "document.txt";
    write_file(document, "opened");
    const auto waste = root / "waste" / "old.txt";
    std::filesystem::create_directories(waste.parent_path());
    write_file(waste, "old");
    struct Case {
        const char* name;
        std::string tool;
        std::function<void()> start;
    };
    // The trash helper is waited for by the request that runs it, so that request goes on a
    // thread of its own while its helper is looked at.
    std::future<RouteReply> trashing;
    const std::vector<Case> cases = {
        {"the default opener", "xdg-open",
         [&] {
             host_->ok("clip.shell.openPath", {{"path", document.string()}});
         }},
        {"the trash helper", "gio",
         [&] { trashing = std::async(std::launch::async, [&] { return move_to_trash(waste); }); }},
    };
    for (const Case& c : cases) {
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(c.name) + ", " + strsignal(signal));
            const std::optional<pid_t> pid = started_tool(c.tool, c.start);
            ASSERT_TRUE(pid) << host_->process().err();
            const std::optional<SignalMasks> masks = signal_masks(*pid);
            ASSERT_TRUE(masks);
            EXPECT_EQ(masks->blocked, "0000000000000000");
            EXPECT_EQ(masks->ignored, "0000000000000000");
            ASSERT_EQ(::kill(*pid, signal), 0);
            EXPECT_TRUE(test::poll_until([&] { return has_ended(*pid); }))
                << c.tool << " ignored " << strsignal(signal);
            if (trashing.valid()) {
                // A helper stopped by a signal did not move the file: that is reported.
                const RouteReply reply = trashing.get();
                EXPECT_NE(reply.json().value("message", ""), "") << reply.body;
            }
        }
    }
}

// A copied file list may name a FIFO that looks like a picture; copying the item back offers the
// picture of an image file, and reading that FIFO, which nobody writes to, would hold the copy
// (and the thread doing it) forever. It goes out as the file it names.
TEST_F(LiveStartedPrograms, CopyingAFileItemThatNamesAFifoDoesNotWaitOnIt) {
    const auto fifo = folder_ / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto list = folder_ / "list";
    write_file(list, "file://" + fifo.string() + "\r\n");
    xclip_copy(list, "text/uri-list");
    ASSERT_TRUE(test::poll_until([&] {
        const std::vector<Json> rows = items();
        return !rows.empty() && rows.front().value("kind", "") == "FileClipItem";
    })) << dump_json_compact(Json(items()));
    const Json id = items().front().at("id");
    host_->ok("clip.items.copy", {{"ids", {id}}});
    const std::optional<std::string> offered =
        test::command_output("xclip -selection clipboard -o -t text/uri-list");
    ASSERT_TRUE(offered);
    EXPECT_NE(offered->find("pipe.png"), std::string::npos) << *offered;
}

}  // namespace
}  // namespace qm
