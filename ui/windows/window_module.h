#pragma once
// A window module: one window of the process as the window layer composes it. A module says
// which kinds of the host's window requests it serves (it registers them with their handlers in
// the table the history window drains), follows each batch of host events the history window
// applied, and adds its members to the window state report. The composition keeps the list of
// modules in the order they were added (compose_ui_services, ui/app/ui_composition.h); the
// history window's tick hands every batch to each of them in that order.
//
// A window is added by its module alone: the composition adds the process's windows one line
// each, and a module built outside the composition adds itself to every composition of the
// process with one WindowModuleRegistration in its own folder. A kind no module serves is the
// table's refusal (window_requests.h): a window that is not built answers "not available".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/json.h"
#include "ui/native/window_background.h"
#include "ui/preview/design_tokens.h"
#include "ui/windows/window_openers.h"
#include "ui/windows/window_requests.h"
#include "uikit/app.h"
#include "uikit/ui_reply.h"

namespace qm {

class WindowStateStore;

// What the windows that follow the host after each batch are told: the history window's
// appearance (theme, background picture) and whether the batch changed the favorites or the
// configuration.
struct HostBatchFollow {
    bool dark = false;
    // The tokens the window draws with (its custom theme's palettes while there is one); the
    // other windows draw with the same.
    const DesignTokens* tokens = nullptr;
    bool favorites_changed = false;
    // The batch changed the configuration ("clipConfigChanged", "nativeSettingsChanged", or a
    // lagged event receiver): open settings forms read theirs again.
    bool settings_changed = false;
    // The window's background picture (none without one) and its settings.
    std::shared_ptr<const LoadedBackground> background;
    WindowBackgroundSettings background_settings;
    // The LAN events of the batch, the latest payload of each by name (none: no batch of events).
    const std::unordered_map<std::string, Json>* lan_events = nullptr;
};

// A window's answer to the quit's request to leave: none once it left (saved and closed), else
// the text of its refusal; an answer never given counts as interrupted.
using WindowLeaveAnswer = uikit::UiReplyReceiver<std::optional<std::string>>;

class WindowModule {
public:
    virtual ~WindowModule();

    // The window's name ("history", "quick-paste", "favorite-panel", ...), the owner its
    // request kinds are registered under.
    virtual std::string_view name() const = 0;

    // Registers the request kinds the window serves, and the ones it follows, with their
    // handlers; called once, when the module is added. None by default.
    virtual void register_requests(WindowRequestRegistry& registry);

    // Puts the window's openers in by their interfaces (the settings window
    // `openers.provide<SettingsOpener>(...)`, ...); called once, when the module is added. None
    // by default.
    virtual void provide_openers(WindowOpeners& openers);

    // The history window's theme as it opens (before its first batch).
    virtual void history_opened(bool dark);

    // After each batch of host events the history window applied (UI thread).
    virtual void follow_host_batch(uikit::App& app, const HostBatchFollow& batch);

    // Adds the window's members to the window state report `document` (an object holding the
    // history window's members). None by default.
    virtual void report(Json& document, uikit::App& app);

    // The quit asks the window to leave: one answer per window of it that was asked (none while
    // none is open). None by default.
    virtual std::vector<WindowLeaveAnswer> leave_for_quit(uikit::App& app);
    // The editor windows it keeps open: once the editor saves are written, an open editor
    // refuses the quit. None by default.
    virtual std::size_t open_editors() const;
};

// The modules of a process, in the order they were added, with the table of the request kinds
// they registered.
class WindowModules {
public:
    WindowModules();

    // Appends `module`, registers its request kinds and takes its openers (a later module's
    // registration of a kind or an opener takes the earlier one's place).
    void add(std::shared_ptr<WindowModule> module);

    const std::vector<std::shared_ptr<WindowModule>>& all() const { return modules_; }
    // The table of every added module's request kinds.
    std::shared_ptr<const WindowRequestRegistry> requests() const { return requests_; }
    // The openers of every added module, the others at their "not available" form.
    const WindowOpeners& openers() const { return openers_; }

    // Each module in order.
    void history_opened(bool dark) const;
    void follow_host_batch(uikit::App& app, const HostBatchFollow& batch) const;
    void report(Json& document, uikit::App& app) const;
    // Every module's answers in order, and the editor windows they keep open together.
    std::vector<WindowLeaveAnswer> leave_for_quit(uikit::App& app) const;
    std::size_t open_editors() const;

private:
    std::vector<std::shared_ptr<WindowModule>> modules_;
    std::shared_ptr<WindowRequestRegistry> requests_;
    WindowOpeners openers_;
};

// What a module built by a registration is made with: the application, the application's design
// tokens and the host's window-state store. It holds no host: a window that asks the host for
// anything declares a typed host of its own, which the composition hands it.
struct WindowModuleContext {
    uikit::App& app;
    const DesignTokens& tokens;
    std::shared_ptr<WindowStateStore> window_states;
};

using WindowModuleFactory =
    std::function<std::shared_ptr<WindowModule>(const WindowModuleContext& context)>;

// Adds the module `factory` builds to every composition of the process, after the windows the
// composition adds itself (a factory that returns null adds nothing). Made as a static object in
// the module's own file:
//     const WindowModuleRegistration kRegistration{&make_my_window_module};
class WindowModuleRegistration {
public:
    explicit WindowModuleRegistration(WindowModuleFactory factory);
};

// The registered factories, in registration order.
const std::vector<WindowModuleFactory>& registered_window_modules();

}  // namespace qm
