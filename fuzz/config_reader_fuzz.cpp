// Fuzz target: the configuration reader as the start-up runs it. The first byte picks one of the
// files of the Configs folder, the rest is that file's content; the loader the start-up uses for
// it reads it, and then a save through the batch writer merges into it. Besides not crashing,
// a refusal of text that is not JSON names the file, and the writer never leaves behind a file
// that the reader refuses.

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/config/config_batch_writer.h"
#include "core/config/config_json.h"
#include "core/config/files/clip_config_file.h"
#include "core/config/files/clip_filter_config_file.h"
#include "core/config/files/config_loaders.h"
#include "core/config/files/global_config_set.h"
#include "core/config/files/quick_paste_config_file.h"
#include "core/config/files/startup_hotkeys.h"
#include "core/config/files/ui_preferences_file.h"
#include "core/util/json.h"
#include "fuzz/fuzz_target.h"

namespace qm::fuzz {

namespace {

namespace fs = std::filesystem;

// The data root every input is read in (a memory-backed folder when there is one), made once
// and emptied of configuration files before each input.
class DataRoot {
public:
    DataRoot() {
        std::error_code error;
        fs::path base = "/dev/shm";
        if (!fs::is_directory(base, error) || ::access(base.c_str(), W_OK) != 0) {
            base = fs::temp_directory_path();
        }
        std::string pattern = (base / "qm-config-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("cannot create the data root under", base.c_str());
        }
        root_ = pattern;
    }
    ~DataRoot() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;

    const fs::path& root() const { return root_; }
    fs::path configs() const { return root_ / "Configs"; }

    // An empty Configs folder that holds only `name` with `bytes`.
    fs::path place(std::string_view name, std::string_view bytes) const {
        std::error_code error;
        fs::remove_all(configs(), error);
        fs::create_directories(configs(), error);
        const fs::path path = configs() / name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            fail("cannot write", path.c_str());
        }
        return path;
    }

private:
    fs::path root_;
};

const DataRoot& data_root() {
    static const DataRoot root;
    return root;
}

// The start-up's loaders of the file; the message of the first that refuses it.
std::string load_as_the_start_does(std::string_view name, const DataRoot& root) {
    const fs::path configs = root.configs();
    std::string refusal;
    const auto note = [&](const auto& loaded) {
        if (!loaded && refusal.empty()) {
            refusal = loaded.error();
        }
    };
    if (name == "ClipConfig.json") {
        note(load_clip_config_file(configs));
    } else if (name == "ClipFilterConfig.json") {
        note(load_clip_filter_config_file(configs));
    } else if (name == "QuickPasteConfig.json") {
        note(load_quick_paste_config_file(configs));
    } else if (name == "GlobalHotkeys.json") {
        note(load_startup_hotkeys(configs));
    } else if (name == "TextActionData.json") {
        note(load_text_action_data(configs / name));
    } else if (name == "stow-lark-ui-preferences.json") {
        (void)load_ui_preferences(root.root());
    } else {
        if (name == "GlobalConfig.json") {
            note(load_startup_hotkeys(configs));
        }
        note(load_global_config_set(configs));
    }
    return refusal;
}

constexpr std::array<std::string_view, 13> kFiles = {
    "ClipConfig.json",
    "ClipFilterConfig.json",
    "QuickPasteConfig.json",
    "GlobalHotkeys.json",
    "GlobalConfig.json",
    "PanelConfig.json",
    "UserConfig.json",
    "GlobalMenuConfig.json",
    "FavorConfig.json",
    "user_favorMenu.json",
    "FileMenuConfig.json",
    "TextActionData.json",
    "stow-lark-ui-preferences.json",
};

}  // namespace

std::vector<std::string> generated_inputs() {
    // Every file with nesting far past the reader's bound, closed and unclosed.
    std::vector<std::string> inputs;
    constexpr std::size_t kDepth = 100000;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        const std::string selector(1, static_cast<char>(i));
        inputs.push_back(selector + R"({"A":)" + std::string(kDepth, '[') +
                         std::string(kDepth, ']') + R"(,"B":1})");
        inputs.push_back(selector + std::string(kDepth, '['));
    }
    return inputs;
}

}  // namespace qm::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    using qm::fuzz::fail;
    if (size == 0) {
        return 0;
    }
    const std::string_view name = qm::fuzz::kFiles[data[0] % qm::fuzz::kFiles.size()];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const qm::fuzz::DataRoot& root = qm::fuzz::data_root();
    const std::filesystem::path path = root.place(name, bytes);

    const auto parsed = format_invalid_config_json(path, bytes);
    const std::string refusal = qm::fuzz::load_as_the_start_does(name, root);
    // The refusal names the file in either UI language.
    const bool names_the_file =
        refusal.starts_with("配置 " + path.string() + " JSON 无效，未使用默认值：") ||
        refusal.starts_with("Configuration " + path.string() + " is not valid JSON;");
    if (!parsed && name != "stow-lark-ui-preferences.json" && !names_the_file) {
        fail("text that is not JSON was refused without naming the file:", refusal.c_str());
    }

    // A save into the file (whatever the loader may have written meanwhile) either is refused
    // or leaves a file that reads again.
    const ConfigFileWrite write[] = {{path, Json::object()}};
    if (save_config_files(write)) {
        std::ifstream in(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        const auto reread = format_invalid_config_json(path, written);
        if (!reread) {
            fail("the writer left a file the reader refuses:", reread.error().c_str());
        }
    }
    return 0;
}
