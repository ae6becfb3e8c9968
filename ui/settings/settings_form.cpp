/*
 * Makes the form entity and answers the small lookups that drawing and editing share. A new form
 * gets its write queue and refresh loop at once but holds no fields until a load installs them.
 * Theme and palette follow the form's dark flag, and lookups hand out pointers or references into
 * the form, so these go stale when its fields or palette cache are replaced.
 */
#include "ui/settings/settings_form.h"

#include <utility>

#include "core/config/ui_language/process_ui_language.h"
#include "ui/settings/settings_field_install.h"
#include "ui/settings/settings_form_body.h"
#include "ui/settings/settings_form_refresh.h"
#include "uikit/div.h"

namespace qm {

using uikit::App;
using uikit::Context;

uikit::AnyElement SettingsForm::render(uikit::Window& window, Context<SettingsForm>& cx) {
    return render_settings_form(*this, window, cx);
}

uikit::Entity<SettingsForm> new_settings_form(App& app, uikit::AnyWindowHandle window,
                                              std::shared_ptr<const SettingsHost> host,
                                              const DesignTokens& tokens, bool dark,
                                              std::optional<std::vector<std::string>> key_filter) {
    std::shared_ptr<SettingsWriteQueue> queue = new_settings_write_queue(app);
    uikit::Entity<SettingsForm> form = app.make<SettingsForm>([&](Context<SettingsForm>&) {
        SettingsForm made;
        made.host = std::move(host);
        made.tokens = tokens;
        made.dark = dark;
        made.language = current_form_language();
        made.embedded = key_filter.has_value();
        made.key_filter = std::move(key_filter);
        made.write_queue = std::move(queue);
        return made;
    });
    // Needs the finished entity, and takes a downgraded handle so that the loop does not keep the
    // form alive.
    start_settings_form_refresh(app, form.downgrade(), window);
    return form;
}

const ThemeTokens& settings_form_theme(const SettingsForm& form) {
    return form.dark ? form.tokens.themes.dark : form.tokens.themes.light;
}

const SettingsControlPalette& settings_form_palette(SettingsForm& form) {
    // Whoever changes dark, tokens or palette_pair must reset palette_cache, or the old colours
    // stay.
    if (!form.palette_cache)
        form.palette_cache =
            settings_palette_for(&form.palette_pair, form.dark, settings_form_theme(form));
    return *form.palette_cache;
}

Json* find_form_field(SettingsForm& form, std::string_view key) {
    for (Json& field : form.fields) {
        // A non-object yields end() and is skipped like a missing or non-string key; of duplicates
        // the first wins.
        const auto found = field.is_object() ? field.find("key") : field.end();
        if (found != field.end() && found->is_string() &&
            found->get_ref<const std::string&>() == key)
            return &field;
    }
    return nullptr;
}

const Json* find_form_field(const SettingsForm& form, std::string_view key) {
    return find_form_field(const_cast<SettingsForm&>(form), key);
}

}  // namespace qm
