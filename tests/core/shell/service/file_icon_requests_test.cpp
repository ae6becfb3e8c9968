// Icon requests on the way to the renderer: the cache keys, icon locations and shell icon
// texts, which renderer call each kind of path makes, one extraction per key while two threads
// ask, failures never cached, sized requests and their fall-back.
#include "core/shell/icons/file_icons.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/util/text.h"
#include "tests/support/fake_file_icon_renderer.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::FakeFileIconRenderer;
using test::FileIconCall;

class FileIconRequests : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::canonical(temp_.path());
        folder_ = (root_ / "Some Folder").string();
        std::filesystem::create_directories(folder_);
        file_ = (root_ / "Report Ä.TXT").string();
        test::write_test_file(file_, "x");
    }

    FileIconLoader loader() {
        return FileIconLoader(renderer_, [this] { return now_.load(); });
    }

    test::TempFolder temp_;
    std::filesystem::path root_;
    std::string folder_;
    std::string file_;
    std::shared_ptr<FakeFileIconRenderer> renderer_ = std::make_shared<FakeFileIconRenderer>();
    std::atomic<IconClock::time_point> now_{IconClock::time_point{} + 100h};
};

TEST_F(FileIconRequests, CacheKeys) {
    struct Case {
        std::string path;
        std::string key;
    };
    const std::vector<Case> cases = {
        {".", "$dir|true"},
        {"..", "$dir|true"},
        {".TXT", ".txt|true"},
        {".Tar.GZ", ".tar.gz|true"},
        // Not extensions: a folder separator or a colon inside.
        {".config/app", ".config/app"},
        {".a:b", ".a:b"},
        {folder_, "$dir|true"},
        {file_, ascii_lower(file_)},
        {"/No/Such/FILE.txt", "/no/such/file.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(icon_cache_key(c.path), c.key) << c.path;
}

TEST_F(FileIconRequests, IconLocations) {
    struct Case {
        std::string text;
        std::optional<IconLocation> location;
    };
    const std::vector<Case> cases = {
        {file_ + ",0", IconLocation{file_, 0}},
        {" " + file_ + " , -101 ", IconLocation{file_, -101}},
        {file_ + ",+7", IconLocation{file_, 7}},
        {file_ + ",2147483647", IconLocation{file_, 2147483647}},
        {file_ + ",-2147483648", IconLocation{file_, -2147483647 - 1}},
        {file_ + ",2147483648", std::nullopt},
        {file_ + ",", std::nullopt},
        {",3", std::nullopt},
        {file_ + ", ", std::nullopt},
        {file_ + ",-", std::nullopt},
        {file_ + ",1x", std::nullopt},
        {folder_ + ",0", std::nullopt},
        {"/no/such/file,0", std::nullopt},
        {file_, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_icon_location(c.text), c.location) << c.text;
}

TEST_F(FileIconRequests, ShellIconNames) {
    const test::ScopedEnv set("QM_ICON_TEST_DIR", "/opt/tools");
    const test::ScopedEnv unset("QM_ICON_TEST_UNSET", std::nullopt);
    struct Case {
        std::string spec;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        {"  icon:%QM_ICON_TEST_DIR%/app  ", "/opt/tools/app"},
        {"ICON: .pdf", ".pdf"},
        {"%QM_ICON_TEST_UNSET%/x.exe", "%QM_ICON_TEST_UNSET%/x.exe"},
        {"100%% done %QM_ICON_TEST_DIR%", "100%% done /opt/tools"},
        {"a%b", "a%b"},
        {"%QM_ICON_TEST_DIR", "%QM_ICON_TEST_DIR"},
        {"icon:", std::nullopt},
        {"icon:   ", std::nullopt},
        {"   ", std::nullopt},
        {"fa:Light_Folder", std::nullopt},
        {"FA:anything", std::nullopt},
        {"Solid_Cog:#ff0000", std::nullopt},
        {"icon:Light_Folder", std::nullopt},
        {"text:abc", std::nullopt},
        {"URL:abc", std::nullopt},
        {"https://example.org/a.png", std::nullopt},
        {"HTTP://example.org/a.png", std::nullopt},
        // Not the strict vector form: taken as a path.
        {"Duotone_Cog", "Duotone_Cog"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_shell_icon_spec(c.spec), c.path) << c.spec;
}

TEST_F(FileIconRequests, EachKindOfPathMakesItsRendererCall) {
    struct Case {
        std::string path;
        std::optional<FileIconCall> call;
    };
    const std::vector<Case> cases = {
        {".", FileIconCall{"folder", true, true, false, 0, 32}},
        {"..", FileIconCall{"folder", true, true, false, 0, 32}},
        {".pdf", FileIconCall{".pdf", false, true, false, 0, 32}},
        {folder_, FileIconCall{folder_, true, false, false, 0, 32}},
        {file_, FileIconCall{file_, false, false, false, 0, 32}},
        {file_ + ",3", FileIconCall{file_, false, false, true, 3, 32}},
        {"/no/such/file.txt", std::nullopt},
        {"url:abc", std::nullopt},
    };
    for (const Case& c : cases) {
        renderer_ = std::make_shared<FakeFileIconRenderer>();
        const auto icon = loader().load_file_icon_cached(c.path);
        if (!c.call) {
            EXPECT_EQ(icon, std::unexpected(std::string(kNoIconText))) << c.path;
            EXPECT_TRUE(renderer_->calls().empty()) << c.path;
            continue;
        }
        ASSERT_EQ(renderer_->calls().size(), 1u) << c.path;
        EXPECT_EQ(renderer_->calls()[0], *c.call) << c.path;
        EXPECT_EQ(icon, FakeFileIconRenderer::png_for(*c.call)) << c.path;
    }
}

TEST_F(FileIconRequests, ALocationWithoutAPictureFallsBackToTheTextAsAPath) {
    // "file,0" is no file of its own, so nothing follows the refused location.
    renderer_->refuse(file_);
    const auto icon = loader().load_file_icon_cached(file_ + ",0");
    EXPECT_EQ(icon, std::unexpected(std::string(kNoIconText)));
    EXPECT_EQ(renderer_->calls().size(), 1u);
}

TEST_F(FileIconRequests, RepeatsAreServedFromTheCacheAndFailuresAreTriedAgain) {
    const FileIconLoader icons = loader();
    ASSERT_TRUE(icons.load_file_icon_cached(".TXT").has_value());
    // The same key in other letter case, and every folder after the first.
    EXPECT_EQ(icons.load_file_icon_cached(".txt"), icons.load_file_icon_cached(".TXT"));
    ASSERT_TRUE(icons.load_file_icon_cached(folder_).has_value());
    EXPECT_EQ(icons.load_file_icon_cached(root_.string()), icons.load_file_icon_cached(folder_));
    EXPECT_EQ(renderer_->calls().size(), 2u);
    // 300 s later the entry is stale and drawn again.
    now_ = now_.load() + 300s;
    ASSERT_TRUE(icons.load_file_icon_cached(".txt").has_value());
    EXPECT_EQ(renderer_->calls().size(), 3u);

    renderer_->refuse(".png");
    EXPECT_FALSE(icons.load_file_icon_cached(".png").has_value());
    EXPECT_FALSE(icons.load_file_icon_cached(".png").has_value());
    EXPECT_EQ(renderer_->calls().size(), 5u);
}

TEST_F(FileIconRequests, TwoCallersOfOneKeyCostOneExtraction) {
    // The clock runs inside the cache lock: when the second caller reads it for its first
    // look-up, the first caller (held in its extraction) cannot store before that look-up
    // misses. The second caller must then wait for the first instead of extracting again.
    thread_local bool second_caller = false;
    std::promise<void> second_looked;
    std::shared_future<void> second_looked_future = second_looked.get_future().share();
    std::atomic<bool> told{false};
    const FileIconLoader icons(renderer_, [&] {
        if (second_caller && !told.exchange(true))
            second_looked.set_value();
        return now_.load();
    });
    std::promise<void> entered;
    renderer_->hold_next(&entered, second_looked_future);

    std::optional<Expected<std::string, std::string>> first;
    std::optional<Expected<std::string, std::string>> second;
    std::thread first_thread([&] { first = icons.load_file_icon_cached(".md"); });
    entered.get_future().wait();
    std::thread second_thread([&] {
        second_caller = true;
        second = icons.load_file_icon_cached(".MD");
    });
    first_thread.join();
    second_thread.join();
    ASSERT_TRUE(first && first->has_value());
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(renderer_->calls().size(), 1u);
}

TEST_F(FileIconRequests, SizedRequestsClampTheirSizeAndFallBackToTheStandardIcon) {
    const FileIconLoader icons = loader();
    struct Case {
        std::string path;
        std::uint32_t size;
        FileIconCall call;
    };
    const std::vector<Case> cases = {
        {file_, 0, {file_, false, false, false, 0, 16}},
        {file_, 1000, {file_, false, false, false, 0, 256}},
        {file_, 48, {file_, false, false, false, 0, 48}},
        {file_ + ",2", 48, {file_, false, false, true, 2, 48}},
        // A folder and an extension take the standard 32 px ladder.
        {folder_, 48, {folder_, true, false, false, 0, 32}},
        {".pdf", 64, {".pdf", false, true, false, 0, 32}},
    };
    for (const Case& c : cases) {
        const std::size_t before = renderer_->calls().size();
        const auto icon = icons.load_file_icon_cached_at_size(c.path, c.size);
        ASSERT_EQ(renderer_->calls().size(), before + 1) << c.path << " " << c.size;
        EXPECT_EQ(renderer_->calls().back(), c.call) << c.path << " " << c.size;
        EXPECT_EQ(icon, FakeFileIconRenderer::png_for(c.call));
    }
    // Sized entries have keys of their own: the folder at 48 px is cached apart from 32 px.
    EXPECT_TRUE(icons.load_file_icon_cached_at_size(root_.string(), 48).has_value());
    EXPECT_EQ(renderer_->calls().size(), cases.size());
    EXPECT_TRUE(icons.load_file_icon_cached(folder_).has_value());
    EXPECT_EQ(renderer_->calls().size(), cases.size() + 1);
    // A regular file whose own icon is missing falls back to the standard ladder.
    renderer_->refuse("never");
    const std::string other = (root_ / "other.bin").string();
    test::write_test_file(other, "y");
    renderer_->refuse(other);
    EXPECT_FALSE(icons.load_file_icon_cached_at_size(other, 20).has_value());
    const auto calls = renderer_->calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].size, 20u);
    EXPECT_EQ(calls.back().size, 32u);
}

TEST_F(FileIconRequests, RequestFormsPickTheIconFieldThenPath) {
    const FileIconLoader icons = loader();
    EXPECT_EQ(icons.resolve_icon_request(" ", "\t"),
              std::unexpected(std::string(kIconRequestEmptyText)));
    EXPECT_EQ(icons.resolve_icon_request(file_, "fa:Light_Folder"),
              std::unexpected(std::string(kNotShellIconPathText)));
    EXPECT_EQ(icons.resolve_icon_request("", "icon:"),
              std::unexpected(std::string(kNotShellIconPathText)));
    // The icon field wins over the path.
    ASSERT_TRUE(icons.resolve_icon_request(file_, "icon:.pdf").has_value());
    EXPECT_EQ(renderer_->calls().back().name, ".pdf");
    // A path that is no icon text is used as written; "fa:" as a path is just a missing file.
    EXPECT_EQ(icons.resolve_icon_request("fa:Light_Folder", ""),
              std::unexpected(std::string(kNoIconText)));
    EXPECT_EQ(icons.resolve_icon_request("icon:", ""), std::unexpected(std::string(kNoIconText)));
    ASSERT_TRUE(icons.resolve_icon_request(" icon:" + folder_ + " ", "").has_value());
    EXPECT_EQ(renderer_->calls().back().name, folder_);
}

}  // namespace
}  // namespace qm
