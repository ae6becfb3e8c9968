#pragma once
// The second composition step: the windows' services, built once the UI application exists (the
// host is composed before it, by build_process_host in composition_root.h, and cannot hold
// anything of the window layer at that point). It builds the window modules (with their table of
// window requests and their openers), the pages the history window embeds and the text prompt,
// and installs the prompt in the host. A new window adds its registration and its services here;
// nothing else changes.

#include <memory>
#include "ui/panel/favorite_panel_window.h"

#include "core/input/text_prompt.h"
#include "ui/app/hover_previews.h"
#include "ui/editor/editor_windows.h"
#include "ui/filters/category_editor_page.h"
#include "ui/history/clipboard_preview.h"
#include "ui/history/history_host_operations.h"
#include "ui/history/history_list_view.h"
#include "ui/history/quit_gate.h"
#include "ui/preview/design_tokens.h"
#include "ui/process_filters/process_filter_editor_page.h"
#include "ui/quick_paste/quick_paste_window.h"
#include "ui/settings/settings_window_module.h"
#include "ui/windows/embedded_favorites_view.h"
#include "ui/windows/window_module.h"
#include "ui/windows/window_requests.h"
#include "uikit/app.h"

namespace qm {

struct HostCore;

// The window layer's prompt while it is installed in a host's slot; withdrawn (unless another
// took its place) when this goes, so that no prompt outlives the application it posts to.
class InstalledTextPrompt {
public:
    InstalledTextPrompt() = default;
    InstalledTextPrompt(std::shared_ptr<TextPromptSlot> slot,
                        std::shared_ptr<const TextPrompt> prompt);
    InstalledTextPrompt(InstalledTextPrompt&& other) noexcept;
    InstalledTextPrompt& operator=(InstalledTextPrompt&& other) noexcept;
    InstalledTextPrompt(const InstalledTextPrompt&) = delete;
    InstalledTextPrompt& operator=(const InstalledTextPrompt&) = delete;
    ~InstalledTextPrompt();

    // The installed prompt; null when none is (the design preview, or moved from).
    const std::shared_ptr<const TextPrompt>& prompt() const { return prompt_; }

private:
    void withdraw();

    std::shared_ptr<TextPromptSlot> slot_;
    std::shared_ptr<const TextPrompt> prompt_;
};

// What the step built; the UI start keeps it for as long as the application runs.
struct UiServices {
    // The process's windows as modules, in the order they follow the host's batches: the history
    // window, the quick-paste overlay, the favorite panel, the editor windows, the settings
    // window (the live host's only), then the modules that registered themselves.
    std::shared_ptr<WindowModules> modules;
    // Which window serves each kind of the host's window requests (the modules' table).
    std::shared_ptr<const WindowRequestRegistry> window_requests;
    // The favorites view the history window embeds (its "/favorites" routes), made on the
    // window's first favorites route; the design preview's window shows no favorites route.
    std::shared_ptr<EmbeddedFavoritesView> favorites_view;
    // The two editors the history window draws over its list (live host only; none: the
    // window's "not available" forms), and the quit gate's writer of the category saves their
    // page submits (live host only).
    std::shared_ptr<CategoryEditorPage> category_editor;
    std::shared_ptr<ProcessFilterEditorPage> process_filter_editor;
    QuitWriterRegistration category_saves;
    // The text prompt, installed in the live host (none in the design preview).
    InstalledTextPrompt text_prompt;
    // The quick-paste overlay window of the live host (none in the design preview): it serves
    // the show and hide requests and follows the host after each batch of host events.
    std::shared_ptr<QuickPasteWindow> quick_paste;
    // The favorite panel window of the live host (none in the design preview): it serves the
    // panel's requests and follows the host after each batch of host events.
    std::shared_ptr<FavoritePanelWindow> favorite_panel;
    // The editor windows of the live host (none in the design preview): the history window's
    // edit requests open them, its appearance reaches them, the quit gate asks them to close.
    std::shared_ptr<EditorWindows> editors;
    // The host's operations of the history window's item edits and pin-tool probe.
    std::shared_ptr<const HistoryHostOperations> history_operations;
    // The quit gate's writer of the editor saves (live host only): every editor write worker is
    // asked whether a failed save is left.
    QuitWriterRegistration editor_saves;
    // The row previews of the live host's windows (empty in the design preview, and when the
    // popup service could not start); its registry closes when the services go.
    LiveHoverPreviews hover_previews;
    // The settings forms of the history list's settings dialog (live host only).
    std::shared_ptr<ListSettingsForms> list_settings_forms;
    // The quit gate's writer of the settings forms' field writes (live host only): a quit waits
    // for every settings write queue to run empty and is refused with their failures.
    QuitWriterRegistration settings_writes;
    // The quit gate's writer of the accepted drop writes (live host only): a drop any window
    // accepted (the favorites page's, the favorite panel's) holds the quit until it is written,
    // and no new drop is accepted while a quit runs.
    QuitWriterRegistration drop_writes;
    // The quit gate's writer of the LAN operation workers (live host only): a quit waits until
    // no LAN job is in flight and is refused with the oldest failure still listed.
    QuitWriterRegistration lan_operations;
    // The quit gate's writer of the favorite panel's settings page (live host only): what was
    // typed there and not yet written is written before the quit, and a form that refuses to
    // leave refuses the quit.
    QuitWriterRegistration panel_settings_writes;
    // The settings window of the live host (none in the design preview): the process's settings
    // opener; the history window's look and configuration changes reach it after each batch.
    std::shared_ptr<SettingsWindowOpener> settings;
};

// Hands the history window what the services hold for it: the favorites view it embeds, the
// two editors it draws over its list, and the window modules (their table of window requests,
// the batches they follow and their openers).
void hand_services_to_history_window(const UiServices& services, ClipboardPreviewOptions& options);

// Runs the step on the application's UI thread; `host` is the live host, null in the design
// preview (whose windows get the same table, and no prompt is installed). `tokens` are
// the application's design tokens, which the overlay window's theme starts from.
// `window_states` is the live host's window-state store (the panel's placement, pin and overlay
// reports).
UiServices compose_ui_services(uikit::App& app, const HostCore* host,
                               const DesignTokens& tokens = {},
                               std::shared_ptr<WindowStateStore> window_states = nullptr);

}  // namespace qm
