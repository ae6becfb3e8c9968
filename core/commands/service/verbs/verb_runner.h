#pragma once
// The verb runner: carries out a command-line verb ("clip toggle", "favor show_or_hide",
// "setting global", ...) against the host state and the windows. The launcher sends verbs with
// a run context; the hotkeys, the tray, the management window and the loopback API send the
// same lines. Every object reply begins with "ok".
//
// The runner holds the HostState lock only for each single read or write and never while it
// calls another operation, so two verbs may interleave between their steps (the last write of
// a flag wins). Events and requests are queued while the lock is held, in the order of the
// state changes they announce.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/commands/command_runner.h"
#include "core/launcher/verbs/verb_request.h"
#include "core/menu/service/super_menu_opening.h"
#include "core/util/expected.h"
#include "core/util/json.h"

namespace qm {

struct HostCore;
struct HostState;

// Parses and runs one verb line on the caller's thread; the reply object or the error text (a
// parse error, or the error of the operation the verb hands over to). A run context with a
// target window makes that window the last external foreground window first, even when the
// line does not parse. An unknown verb and a settings page outside the table change nothing
// and are refused with the reason, in the UI language.
Expected<Json, std::string> run_verb(const HostCore& host, std::string_view line,
                                     const std::optional<RunContext>& context);

// What the verbs read of the run context: without one, not automatic and no target window.
struct RunTarget {
    bool automatic_run = false;
    bool has_target = false;
    std::uint64_t target = 0;
};

RunTarget run_target_of(const std::optional<RunContext>& context);

// The clipboard window's next route: "/favorites" for the tab "favor" (ASCII case-blind), else
// "/clipboard", followed by "?focusSearch=1" when `focus_search` is set or the no-focus mode is
// off. Replaces the route stored for "clipboard" (lock held).
void set_clipboard_route(HostState& state, std::string_view tab, bool focus_search);

// The command layer of a process: verbs through run_verb, and the super-menu hotkey through
// request_super_menu on the given desktop.
class VerbCommandRunner final : public CommandRunner {
public:
    explicit VerbCommandRunner(SuperMenuDesktop desktop = {});

    Expected<Json, std::string> run_verb(const HostCore& host, std::string_view verb,
                                         const std::optional<RunContext>& context) const override;
    Expected<void, std::string> open_super_menu(const HostCore& host) const override;

private:
    SuperMenuDesktop desktop_;
};

}  // namespace qm
