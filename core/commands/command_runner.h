#pragma once
// What the global hotkeys ask of the command layer: running a command-line verb and opening the
// super menu. The command layer implements CommandRunner; a process without one has
// UnavailableCommandRunner.

#include <optional>
#include <string>
#include <string_view>

#include "core/launcher/verbs/verb_request.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;

class CommandRunner {
public:
    virtual ~CommandRunner();

    // Runs a command-line verb such as "clip toggle", with the launcher's run context when it
    // came from the launcher; its reply or the error text.
    virtual Expected<Json, std::string> run_verb(
        const HostCore& host, std::string_view verb,
        const std::optional<RunContext>& context) const = 0;
    // Opens the super menu on its own thread; the error text when it cannot.
    virtual Expected<void, std::string> open_super_menu(const HostCore& host) const = 0;
};

// No command layer in this process: both answer "… is not available in this process.".
class UnavailableCommandRunner final : public CommandRunner {
public:
    Expected<Json, std::string> run_verb(const HostCore& host, std::string_view verb,
                                         const std::optional<RunContext>& context) const override;
    Expected<void, std::string> open_super_menu(const HostCore& host) const override;
};

}  // namespace qm
