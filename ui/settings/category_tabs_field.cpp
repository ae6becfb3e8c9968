#include "ui/settings/category_tabs_field.h"

#include <string>
#include <utility>

#include "ui/settings/settings_form.h"
#include "ui/settings/settings_form_controls.h"
#include "uikit/div.h"

namespace qm {

using uikit::Div;

uikit::AnyElement render_category_tabs_field_editor(SettingsForm& form, const Json& /*field*/,
                                                    uikit::Window& /*window*/,
                                                    uikit::Context<SettingsForm>& cx) {
    if (!form.embedded && form.category_editor) {
        // The one field of its page that waits for its own Save says so above itself.
        const std::string note =
            form.language == 2 ? "Save category tabs explicitly" : "分类标签需点击保存";
        Div note_line =
            render_settings_caption(form, note, settings_form_theme(form).text_muted, cx);
        note_line.id("category-tabs-save-note");
        // The editor measures the width it is given and lays its rows out for it.
        return uikit::AnyElement(uikit::div()
                                     .w_full()
                                     .flex_none()
                                     .flex()
                                     .flex_col()
                                     .gap(uikit::px(6))
                                     .child(std::move(note_line))
                                     .child(uikit::div().w_full().flex_none().child(
                                         uikit::AnyView(*form.category_editor))));
    }
    const std::string caption = form.language == 2 ? "Edit using Customize in the category bar"
                                                   : "在分类栏「自定义」中编辑";
    return uikit::AnyElement(
        render_settings_caption(form, caption, settings_form_theme(form).text_muted, cx));
}

}  // namespace qm
