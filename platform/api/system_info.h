#pragma once
// Facts about the system and the running process that the host reads at each use: the
// processor count, the user's default UI language, the live environment variables and the
// process id.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api/environment.h"
#include "platform/api/handles.h"

namespace qm::platform {

// System facts, read at each call (nothing is cached, so a change takes effect at once).
class SystemInfo {
public:
    virtual ~SystemInfo();

    // The number of processors the system reports, at least 1.
    virtual std::uint32_t processor_count() const = 0;
    // The user's default UI language as a language tag ("zh-CN", "en-US").
    virtual std::string user_default_ui_language() const = 0;
    // The raw value of the environment variable now (bytes as the system holds them, not
    // necessarily UTF-8); none when it is not set.
    virtual std::optional<std::string> environment_variable(std::string_view name) const = 0;
    // The id of the running process (the owner of the program's own windows).
    virtual ProcessId current_process_id() const = 0;
};

// The running process's facts: the processors it may run on (its affinity), the locale variables, getenv, getpid.
std::shared_ptr<SystemInfo> process_system_info();

// The language tag of a POSIX locale name: "zh_CN.UTF-8" gives "zh-CN", "en_US@euro" gives
// "en-US", "de" gives "de"; "C", "POSIX" (with or without a code set), an empty text and a name
// that is not language[_REGION][.codeset][@modifier] give "en-US".
std::string language_tag_from_locale(std::string_view locale);

// The user's UI language by the locale variables: the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty decides (language_tag_from_locale); "en-US" when none is.
std::string ui_language_from_environment(const Environment& env);

// Whether a language tag's primary language is Chinese ("zh", any letter case, any region).
bool is_chinese_language_tag(std::string_view tag);

}  // namespace qm::platform
