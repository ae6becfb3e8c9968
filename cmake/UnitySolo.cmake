# Sources that compile on their own in a unity build (cmake/QmHelpers.cmake, QM_UNITY_BUILD): a
# file-local name of theirs (a helper, a constant, a using-directive) clashes with one of another
# source of the same target. Renaming the clashing name lets a source back into its batch; a
# configure reports an entry that names no source any more.
set(QM_UNITY_SOLO_SOURCES
    bridge/shell_methods.cpp
    core/clipboard/rich_edit/im_rich_images.cpp
    core/clipboard/rich_edit/rich_edit_document.cpp
    core/config/forms/settings_form_schema.cpp
    core/config/forms/settings_form_sections.cpp
    core/input/service/key_router.cpp
    core/input/service/text_instruction.cpp
    core/model/clipboard_item_dto.cpp
    core/model/favor_item_views.cpp
    core/store/legacy_documents/legacy_document_write.cpp
    core/surface/service/menu/menu_keyboard_session.cpp
    core/surface/service/super_menu/super_menu_folders.cpp
    core/surface/service/surface_gates.cpp
    core/util/image/icon_decode.cpp
    core/util/time.cpp
    platform/x11/x11_keymap.cpp
    ui/content/content_resources_builder.cpp
    ui/content/icon_rasterizer.cpp
    ui/content/inline_flow_element.cpp
    ui/content/path_footers.cpp
    ui/content/step_list.cpp
    ui/content/svg_markup_scan.cpp
    ui/content/svg_tree_budget.cpp
    ui/content/text_body.cpp
    ui/history/filter_panel.cpp
    ui/history/history_actions.cpp
    ui/history/host_tick.cpp
    ui/history/window_extras.cpp
    ui/lists/list_appearance.cpp
    ui/native/super_menu_presentation.cpp
    ui/preview/preview_fixture.cpp
    ui/widgets/multiline_input.cpp
    ui/widgets/smooth_wheel.cpp
    ui/widgets/tween.cpp
    uikit/keystroke.cpp
    uikit/text_system.cpp
)

# Targets that compile source by source as a whole (none: every target's sources are batched, and
# a clash is mended where it is, by a rename or a shared helper).
set(QM_UNITY_SOLO_TARGETS)
