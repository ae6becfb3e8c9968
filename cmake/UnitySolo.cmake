# Sources that compile on their own in a unity build (cmake/QmHelpers.cmake, QM_UNITY_BUILD): a
# file-local name of theirs (a helper, a constant, a using-directive) clashes with one of another
# source of the same target. Renaming the clashing name lets a source back into its batch; a
# configure reports an entry that names no source any more.
set(QM_UNITY_SOLO_SOURCES
    tests/core/clipboard/images/clipboard_image_read_test.cpp
    tests/core/clipboard/rich_edit/im_rich_segments_test.cpp
    tests/core/clipboard/write/service/paste_commands_test.cpp
    tests/core/clipboard/write/service/paste_items_test.cpp
    tests/core/clipboard/write/sync_origin_write_test.cpp
    tests/core/commands/service/quick_paste_session_test.cpp
    tests/core/commands/service/surface_show_test.cpp
    tests/core/config/config_batch_writer_test.cpp
    tests/core/config/config_compat_write_test.cpp
    tests/core/config/forms/settings_form_merges_test.cpp
    tests/core/config/forms/settings_form_schema_test.cpp
    tests/core/config/records/clip_filter_items_test.cpp
    tests/core/config/records/clip_process_filter_test.cpp
    tests/core/config/records/favor_menu_test.cpp
    tests/core/config/records/favor_settings_test.cpp
    tests/core/config/records/global_config_test.cpp
    tests/core/config/records/global_hotkeys_test.cpp
    tests/core/config/records/quick_paste_config_test.cpp
    tests/core/history/service/sequential_paste_toasts_test.cpp
    tests/core/host/service/recent_colors_test.cpp
    tests/core/input/service/hit_verdict_refresh_test.cpp
    tests/core/input/service/hotkey_desktop_test.cpp
    tests/core/input/service/key_router_test.cpp
    tests/core/input/service/ll_hooks_test.cpp
    tests/core/model/clip_row_columns_test.cpp
    tests/core/model/clip_text_forms_test.cpp
    tests/core/model/clipboard_item_dto_test.cpp
    tests/core/model/favor_item_views_test.cpp
    tests/core/model/favor_record_test.cpp
    tests/core/model/item_revision_test.cpp
    tests/core/runtime/async_runtime_test.cpp
    tests/core/runtime/broadcast_channel_test.cpp
    tests/core/shell/service/pick_sessions_test.cpp
    tests/core/store/legacy_documents/legacy_document_read_test.cpp
    tests/core/store/legacy_documents/legacy_document_write_test.cpp
    tests/http/blocking_route_test.cpp
    tests/http/http_server_test.cpp
    tests/http/loopback_routes_test.cpp
    tests/platform/x11/x11_input_hooks_test.cpp
    tests/platform/x11/x11_input_sender_test.cpp
    tests/ui/native/desktop_frame_test.cpp
    tests/ui/preview/preview_fixture_test.cpp
    tests/ui/widgets/search_input_test.cpp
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
    ui/widgets/multiline_input.cpp
    ui/widgets/smooth_wheel.cpp
    ui/widgets/tween.cpp
)

# Targets that compile source by source as a whole (none: every target's sources are batched, and
# a clash is mended where it is, by a rename or a shared helper).
set(QM_UNITY_SOLO_TARGETS)
