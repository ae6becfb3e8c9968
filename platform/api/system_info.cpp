/*
 * Answers system facts from the live process and turns POSIX locale names into language tags. The
 * UI language is found by copying the locale variables into an Environment, picking the first
 * non-empty one and parsing it. Parsing cannot fail: whatever it does not accept becomes the
 * default tag.
 */
#include "platform/api/system_info.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/util/parallel_chunks.h"
#include "core/util/text.h"

namespace qm::platform {
namespace {

constexpr std::string_view kDefaultLanguageTag = "en-US";

// The locale variables as getenv() sees them now.
class ProcessSystemInfo final : public SystemInfo {
public:
    std::uint32_t processor_count() const override {
        return static_cast<std::uint32_t>(usable_processor_count());
    }

    std::string user_default_ui_language() const override {
        Environment env;
        // Empty values are copied too; ui_language_from_environment passes over them.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (auto value = environment_variable(name)) {
                env.variables.emplace(name, std::move(*value));
            }
        }
        return ui_language_from_environment(env);
    }

    std::optional<std::string> environment_variable(std::string_view name) const override {
        // getenv needs a terminated name; a name holding NUL cannot be set at all.
        const std::string terminated(name);
        if (terminated.find('\0') != std::string::npos) {
            return std::nullopt;
        }
        const char* value = std::getenv(terminated.c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        // Copied because getenv points into the environment, which a later setenv may change.
        return std::string(value);
    }

    ProcessId current_process_id() const override { return static_cast<ProcessId>(::getpid()); }
};

}  // namespace

SystemInfo::~SystemInfo() = default;

std::shared_ptr<SystemInfo> process_system_info() {
    return std::make_shared<ProcessSystemInfo>();
}

std::string language_tag_from_locale(std::string_view locale) {
    // language[_territory][.codeset][@modifier]: the code set and modifier do not change the
    // language.
    std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    // Needed for "POSIX", whose five letters would otherwise pass as a language and give "posix".
    if (name == "C" || name == "POSIX") {
        return std::string(kDefaultLanguageTag);
    }
    const std::size_t underscore = name.find('_');
    const std::string_view language = name.substr(0, underscore);
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view{} : name.substr(underscore + 1);
    // An empty name fails here, so it gives the default tag.
    const bool language_ok = language.size() >= 2 && language.size() <= 8 &&
                             std::ranges::all_of(language, is_ascii_letter);
    // A territory is two letters or three digits: "es_419" gives "es-419". A bare trailing
    // underscore, as in "en_", is refused because its territory is empty.
    const bool territory_ok =
        underscore == std::string_view::npos ||
        (territory.size() == 2 && std::ranges::all_of(territory, is_ascii_letter)) ||
        (territory.size() == 3 && std::ranges::all_of(territory, is_ascii_digit));
    if (!language_ok || !territory_ok) {
        return std::string(kDefaultLanguageTag);
    }
    std::string tag = ascii_lower(language);
    if (!territory.empty()) {
        tag += '-' + ascii_upper(territory);
    }
    return tag;
}

std::string ui_language_from_environment(const Environment& env) {
    for (const std::string_view name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto value = env.get(name);
        // The first non-empty variable decides even when it does not parse: LC_ALL "C" with LANG
        // "de_DE" gives "en-US", not "de-DE".
        if (value && !value->empty()) {
            return language_tag_from_locale(*value);
        }
    }
    return std::string(kDefaultLanguageTag);
}

bool is_chinese_language_tag(std::string_view tag) {
    // Only the part before the first separator counts, so "zh-Hans-CN" and "zh_TW" match, while
    // "zho" does not.
    const std::string_view primary = tag.substr(0, tag.find_first_of("-_"));
    return equals_ascii_ci(primary, "zh");
}

}  // namespace qm::platform
