/*
 * Provides settings forms to two other windows, the panel and the history list, on top of the
 * shared create, load and restyle functions. Panel forms are made anew on request and handed to
 * the caller, who later passes them back to ask for a leave and then settles it with the tickets
 * that leave carries. List forms are instead cached here by window and configuration id, and each
 * render finds, replaces or restyles the cached one. Both kinds share a settings host derived once
 * from the core host.
 */
#include "ui/app/settings_form_seams.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/commands/service/surface/host_commands.h"
#include "core/config/ui_language/process_ui_language.h"
#include "ui/app/window_hosts/core_settings_host.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form.h"
#include "ui/settings/settings_leave.h"
#include "ui/theme/settings_control_palette.h"
#include "ui/theme/theme_colors.h"
#include "uikit/element.h"

namespace qm {
namespace {

using uikit::App;
using uikit::Context;

// One form of the panel's page, drawn in the panel's window.
class EmbeddedPanelForm final : public PanelSettingsForm {
public:
    EmbeddedPanelForm(uikit::Entity<SettingsForm> form, uikit::AnyWindowHandle window)
        : form_(std::move(form)), window_(window) {}

    uikit::AnyElement render(uikit::Window&, App&) override {
        return uikit::AnyElement(uikit::AnyView(form_));
    }

    // Over a background picture both theme variants turn to glass and the controls take the
    // translucent palettes, as the settings window's do.
    void set_appearance(bool background_image, const WindowBackgroundSettings& settings,
                        const DesignTokens& tokens, bool dark, App& app) override {
        // Works on a copy, so the caller's tokens stay opaque and a later call starts again from
        // the unblended colours. Without a picture the copy is passed on unchanged with no
        // palettes, which also takes a form back from an earlier glass look.
        DesignTokens effective = tokens;
        std::optional<TranslucentPalettePair> palettes;
        if (background_image) {
            effective.themes.light = glass_theme_colors(tokens.themes.light, settings.blend);
            effective.themes.dark = glass_theme_colors(tokens.themes.dark, settings.blend);
            // Needs each variant before and after the blend, so it reads the opaque themes from
            // tokens and the glass ones from effective. Both variants are derived whatever the
            // dark flag says.
            palettes = derive_translucent_palette_pair(tokens.themes.light, effective.themes.light,
                                                       tokens.themes.dark, effective.themes.dark,
                                                       settings.blend);
        }
        (void)window_.update(app, [&](uikit::Window& window, App& a) {
            // The look setter needs a Window, which this method isn't given, hence the nesting:
            // the kept handle yields the window, then the entity yields the form. The outcome of
            // the window update is dropped.
            form_.update(a, [&](SettingsForm& form, Context<SettingsForm>& cx) {
                set_settings_form_look(form, effective, dark, palettes, window, cx);
            });
        });
    }

    const uikit::Entity<SettingsForm>& form() const { return form_; }

private:
    uikit::Entity<SettingsForm> form_;
    uikit::AnyWindowHandle window_;
};

// What a granted panel leave carries to its settle: the grant and the window of its forms.
struct PanelLeaveTickets {
    // Moved out when the leave is settled, so one set of tickets serves one settle. Copies of a
    // leave share the same tickets.
    SettingsLeaveGrant grant;
    uikit::AnyWindowHandle window;
};

std::string panel_forms_unavailable_text() {
    return std::string(process_ui_text("此进程中没有设置表单。",
                                       "The settings forms are not available in this process."));
}

class LivePanelSettingsForms final : public PanelSettingsForms {
public:
    explicit LivePanelSettingsForms(const HostCore& host) : host_(core_settings_host(host)) {}

    Expected<std::shared_ptr<PanelSettingsForm>, std::string> new_settings_form(
        const DesignTokens& tokens, bool dark, std::string_view config_id, uikit::Window& window,
        App& app) override {
        // The qm:: prefix is required: inside this class the plain name finds the member function,
        // which hides the free one. Passing nullopt for the keys asks for the full form, where the
        // history list passes a key list.
        uikit::Entity<SettingsForm> form =
            qm::new_settings_form(app, window.handle(), host_, tokens, dark, std::nullopt);
        // A failed read stays in the form as its notice, like a settings page that failed.
        form.update(app, [&](SettingsForm& f, Context<SettingsForm>& cx) {
            (void)load_settings_form(f, config_id, window, cx);
        });
        return std::make_shared<EmbeddedPanelForm>(std::move(form), window.handle());
    }

    Expected<PanelSettingsLeave, std::string> request_settings_leave(
        const std::vector<std::shared_ptr<PanelSettingsForm>>& forms, uikit::Window& window,
        App& app) override {
        std::vector<uikit::Entity<SettingsForm>> entities;
        for (const std::shared_ptr<PanelSettingsForm>& form : forms) {
            // Forms arrive through the interface, so each is checked for being one made here. A
            // null entry or another implementation refuses the whole request, and this happens
            // before a leave is requested for any of them: with two good forms and one foreign
            // one, none is asked to leave.
            const auto* ours = dynamic_cast<const EmbeddedPanelForm*>(form.get());
            if (ours == nullptr)
                return std::unexpected(panel_forms_unavailable_text());
            entities.push_back(ours->form());
        }
        Expected<SettingsLeaveGrant, std::string> grant =
            qm::request_settings_leave(entities, window, app);
        if (!grant)
            return std::unexpected(std::move(grant.error()));
        // The leave carries the forms themselves as well as the grant, so they stay alive until
        // the caller lets go of the leave.
        return PanelSettingsLeave{.forms = forms,
                                  .tickets = std::make_shared<PanelLeaveTickets>(
                                      PanelLeaveTickets{std::move(*grant), window.handle()})};
    }

    uikit::Task<std::optional<std::string>> settle_settings_leave(PanelSettingsLeave leave,
                                                                  uikit::AsyncApp& cx) override {
        // The tickets travel untyped, so this cast is valid only for a leave from
        // request_settings_leave of this class. The local pointer and the by-value parameter live
        // in the coroutine's frame and last across the await; cx is a reference and must outlast
        // the task.
        const std::shared_ptr<PanelLeaveTickets> tickets =
            std::static_pointer_cast<PanelLeaveTickets>(leave.tickets);
        // A leave without tickets has no grant to settle and ends at once with no text.
        if (!tickets)
            co_return std::nullopt;
        uikit::Task<std::optional<std::string>> settle =
            qm::settle_settings_leave(std::move(tickets->grant), tickets->window, cx);
        co_return co_await std::move(settle);
    }

private:
    std::shared_ptr<const SettingsHost> host_;
};

// The history list's forms, one per window and configuration id.
class LiveListSettingsForms final : public ListSettingsForms {
public:
    explicit LiveListSettingsForms(HostCore host)
        : settings_host_(core_settings_host(host)), host_(std::move(host)) {}

    Expected<uikit::AnyElement, std::string> render_form(const std::string& config_id,
                                                         const std::vector<std::string>& keys,
                                                         const EffectiveTheme& theme,
                                                         uikit::Window& window, App& app) override {
        // Runs before the lookup, because erasing entries would invalidate the iterator found
        // there.
        forget_closed_windows(app);
        const uikit::WindowId window_id = window.id();
        auto kept = std::ranges::find_if(forms_, [&](const KeptForm& entry) {
            return entry.window == window_id && entry.config_id == config_id;
        });
        // The comparison includes the order of the keys: a form kept for {"a", "b"} is replaced
        // when {"b", "a"} is asked for. The iterator is then reset to the new end, since erasing
        // invalidates the old one, and the creation branch below takes over.
        if (kept != forms_.end() && kept->keys != keys) {
            forms_.erase(kept);
            kept = forms_.end();
        }
        if (kept == forms_.end()) {
            uikit::Entity<SettingsForm> form = new_settings_form(
                app, window.handle(), settings_host_, theme.tokens, theme.dark, keys);
            form.update(app, [&](SettingsForm& f, Context<SettingsForm>& cx) {
                (void)load_settings_form(f, config_id, window, cx);
            });
            // The entity handle is copied into the cache before the local one is moved into the
            // view, so the form outlives the element returned here.
            forms_.push_back(KeptForm{window_id, config_id, keys, form});
            return uikit::AnyElement(uikit::AnyView(std::move(form)));
        }
        // Restyles only when the tokens or the dark flag differ from what the form already has, so
        // an ordinary render leaves it untouched. List forms get no translucent palettes.
        const SettingsForm& shown = kept->form.read(app);
        if (!(shown.tokens == theme.tokens) || shown.dark != theme.dark) {
            kept->form.update(app, [&](SettingsForm& f, Context<SettingsForm>& cx) {
                set_settings_form_look(f, theme.tokens, theme.dark, std::nullopt, window, cx);
            });
        }
        return uikit::AnyElement(uikit::AnyView(kept->form));
    }

    // The host shows the route as it shows the history window's own settings button's, so the
    // settings window opens through the history window's pages.
    Expected<void, std::string> open_settings(const std::string& route) override {
        return show_management_window(host_, route, false);
    }

private:
    // At most one entry exists per pair of window and configuration id, so the same id shown in
    // two windows has two separate forms.
    struct KeptForm {
        uikit::WindowId window;
        std::string config_id;
        std::vector<std::string> keys;
        uikit::Entity<SettingsForm> form;
    };

    // Keeps an entry only while its window is among the open ones. With windows 1 and 2 open,
    // entries for 1 and 3 shrink to the one for 1; with no window open, the cache empties.
    void forget_closed_windows(App& app) {
        const std::vector<uikit::AnyWindowHandle> open = app.windows();
        std::erase_if(forms_, [&](const KeptForm& entry) {
            return std::ranges::none_of(open, [&](const uikit::AnyWindowHandle& handle) {
                return handle.window_id() == entry.window;
            });
        });
    }

    // Must stay declared before host_: members are initialised in declaration order, and the
    // constructor reads its host argument for this one before moving it into host_.
    std::shared_ptr<const SettingsHost> settings_host_;
    HostCore host_;
    std::vector<KeptForm> forms_;
};

}  // namespace

std::shared_ptr<PanelSettingsForms> live_panel_settings_forms(HostCore host) {
    return std::make_shared<LivePanelSettingsForms>(std::move(host));
}

std::shared_ptr<ListSettingsForms> live_list_settings_forms(HostCore host) {
    return std::make_shared<LiveListSettingsForms>(std::move(host));
}

}  // namespace qm
