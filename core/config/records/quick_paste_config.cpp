#include "core/config/records/quick_paste_config.h"

#include <array>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::Absent;
using record_json::FieldReader;
using record_json::member_field;

constexpr std::array<FieldReader<QuickPasteConfig>, 12> kQuickPasteFields{{
    member_field<&QuickPasteConfig::list_limit>("ListLimit", {}, Absent::Fails),
    member_field<&QuickPasteConfig::mouse_wheel_trigger>("MouseWheelTrigger"),
    member_field<&QuickPasteConfig::remember_selection>("RememberSelection", {}, Absent::Fails),
    member_field<&QuickPasteConfig::selection_memory_seconds>("SelectionMemorySeconds", {},
                                                              Absent::Fails),
    member_field<&QuickPasteConfig::shortcut1_action>("Shortcut1Action", {}, Absent::Fails),
    member_field<&QuickPasteConfig::shortcut2_action>("Shortcut2Action", {}, Absent::Fails),
    member_field<&QuickPasteConfig::enable_delete_shortcut>("EnableDeleteShortcut", {},
                                                            Absent::Fails),
    member_field<&QuickPasteConfig::enable_paste_enter_shortcut>("EnablePasteEnterShortcut", {},
                                                                 Absent::Fails),
    member_field<&QuickPasteConfig::enable_fifo_shortcut>("EnableFifoShortcut", {}, Absent::Fails),
    member_field<&QuickPasteConfig::burst_gap_seconds>("BurstGapSeconds", {}, Absent::Fails),
    member_field<&QuickPasteConfig::max_queue_length>("MaxQueueLength", {}, Absent::Fails),
    member_field<&QuickPasteConfig::session_idle_seconds>("SessionIdleSeconds", {}, Absent::Fails),
}};

constexpr record_json::SettingsWording kQuickPasteWording{
    "struct QuickPasteConfig", "struct QuickPasteConfig with 12 elements"};

}  // namespace

Json write_quick_paste_config(const QuickPasteConfig& config) {
    Json object = Json::object();
    object["ListLimit"] = config.list_limit;
    object["MouseWheelTrigger"] = config.mouse_wheel_trigger;
    object["RememberSelection"] = config.remember_selection;
    object["SelectionMemorySeconds"] = config.selection_memory_seconds;
    object["Shortcut1Action"] = config.shortcut1_action;
    object["Shortcut2Action"] = config.shortcut2_action;
    object["EnableDeleteShortcut"] = config.enable_delete_shortcut;
    object["EnablePasteEnterShortcut"] = config.enable_paste_enter_shortcut;
    object["EnableFifoShortcut"] = config.enable_fifo_shortcut;
    object["BurstGapSeconds"] = config.burst_gap_seconds;
    object["MaxQueueLength"] = config.max_queue_length;
    object["SessionIdleSeconds"] = config.session_idle_seconds;
    return object;
}

Expected<QuickPasteConfig, std::string> deserialize_quick_paste_config(const Json& value) {
    // By position every element is required: when the second one is missing, so are the ten
    // after it, so any shorter array is refused by its length.
    if (value.is_array() && value.size() != kQuickPasteFields.size()) {
        return std::unexpected(
            record_json::length_error(value.size(), kQuickPasteWording.too_long));
    }
    return record_json::read_record_fields(value, kQuickPasteFields, QuickPasteConfig{},
                                           kQuickPasteWording);
}

}  // namespace qm
