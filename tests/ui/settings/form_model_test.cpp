#include "ui/settings/settings_form_model.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(FormModelKind, ReadsFormEditorBeforeInputType) {
    EXPECT_EQ(settings_field_editor_kind(Json{{"formEditor", "hotkey"}, {"inputType", "text"}}),
              FieldEditorKind::Hotkey);
}

}  // namespace
}  // namespace qm
