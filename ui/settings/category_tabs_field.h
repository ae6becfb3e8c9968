#pragma once
// The category-tabs field of a settings form. A full form holds the category-tab editor
// (ui/filters/filter_tabs_editor.h) and shows it at full width under the note "分类标签需点击保存"
// / "Save category tabs explicitly"; the editor saves through its own path, not field by field. An
// embedded form holds none and shows the caption "在分类栏「自定义」中编辑" / "Edit using Customize
// in the category bar" instead.
//
// UI thread only.

#include "core/util/json.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// The editor of a CategoryTabs field.
uikit::AnyElement render_category_tabs_field_editor(SettingsForm& form, const Json& field,
                                                    uikit::Window& window,
                                                    uikit::Context<SettingsForm>& cx);

}  // namespace qm
