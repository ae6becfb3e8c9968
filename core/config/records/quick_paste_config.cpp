#include "core/config/records/quick_paste_config.h"

#include <tuple>

#include "core/config/records/json_field_reader.h"

namespace qm {
namespace {

using record_json::field;
using record_json::SettingsForm;

// Every field is required but MouseWheelTrigger ("none").
constexpr std::tuple kQuickPasteFields{
    field("ListLimit", &QuickPasteConfig::list_limit).required(),
    field("MouseWheelTrigger", &QuickPasteConfig::mouse_wheel_trigger),
    field("RememberSelection", &QuickPasteConfig::remember_selection).required(),
    field("SelectionMemorySeconds", &QuickPasteConfig::selection_memory_seconds).required(),
    field("Shortcut1Action", &QuickPasteConfig::shortcut1_action).required(),
    field("Shortcut2Action", &QuickPasteConfig::shortcut2_action).required(),
    field("EnableDeleteShortcut", &QuickPasteConfig::enable_delete_shortcut).required(),
    field("EnablePasteEnterShortcut", &QuickPasteConfig::enable_paste_enter_shortcut).required(),
    field("EnableFifoShortcut", &QuickPasteConfig::enable_sequential_paste_shortcut).required(),
    field("BurstGapSeconds", &QuickPasteConfig::burst_gap_seconds).required(),
    field("MaxQueueLength", &QuickPasteConfig::max_queue_length).required(),
    field("SessionIdleSeconds", &QuickPasteConfig::session_idle_seconds).required(),
};

constexpr record_json::SettingsWording kQuickPasteWording{"struct QuickPasteConfig"};

}  // namespace

Json write_quick_paste_config(const QuickPasteConfig& config) {
    return record_json::to_json_object<SettingsForm>(config, kQuickPasteFields);
}

Expected<QuickPasteConfig, std::string> deserialize_quick_paste_config(const Json& value) {
    // By position every element is required: when the second one is missing, so are the ten
    // after it, so any shorter array is refused by its length.
    return record_json::read_settings_record(value, kQuickPasteFields, QuickPasteConfig{},
                                             kQuickPasteWording, record_json::ArrayLength::Exact);
}

}  // namespace qm
