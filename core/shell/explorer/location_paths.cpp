#include "core/shell/explorer/location_paths.h"

#include <array>
#include <optional>

#include "core/shell/open_paths/local_paths.h"
#include "core/util/text.h"

namespace qm {
namespace {

struct SpecialFolder {
    std::string_view name;
    std::string_view location;
};

constexpr std::string_view kHome = "shell:::{679f85cb-0220-4080-b29b-5540cc05aab6}";
constexpr std::string_view kThisPc = "shell:::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
constexpr std::string_view kNetwork = "shell:::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}";
constexpr std::string_view kRecycleBin = "shell:::{645FF040-5081-101B-9F08-00AA002F954E}";

constexpr std::array<SpecialFolder, 11> kSpecialFolders = {{
    {"Home", kHome},
    {"主文件夹", kHome},
    {"快速访问", kHome},
    {"Quick access", kHome},
    {"This PC", kThisPc},
    {"Computer", kThisPc},
    {"此电脑", kThisPc},
    {"Network", kNetwork},
    {"网络", kNetwork},
    {"Recycle Bin", kRecycleBin},
    {"回收站", kRecycleBin},
}};

}  // namespace

std::string path_from_location_url(std::string_view url) {
    const std::string_view trimmed = trim_unicode(url);
    if (trimmed.empty()) {
        return {};
    }
    if (trimmed.size() > 4 && ascii_lower(trimmed.substr(0, 5)) == "file:") {
        return file_url_to_path(trimmed).value_or(std::string());
    }
    return std::string(trimmed);
}

std::string special_folder_for_title(std::string_view title) {
    const std::string_view trimmed = trim_unicode(title);
    for (const SpecialFolder& folder : kSpecialFolders) {
        if (folder.name == trimmed) {
            return std::string(folder.location);
        }
    }
    return {};
}

}  // namespace qm
