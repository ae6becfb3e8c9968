/*
 * Holds the table of numeric settings and the tests made against it. check_numeric_setting_values
 * walks an update, looks each key up in the table, passes over those whose record the
 * configuration id does not write and hands the rest to check_numeric_setting, which answers with
 * a refusal text or nothing. keep_setting_in_range uses the same rows for a number a record
 * already holds, but replaces the number instead of refusing it. The table is constant and the
 * functions keep no state between calls, so they can be called in any order.
 */
#include "core/config/forms/setting_ranges.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "core/util/text.h"

namespace qm {

namespace {

// The history limit's upper bound keeps any limit a history can really hold, far above the
// presets, and turns a mistyped number into a refusal instead of a wrapped one.
constexpr double kMaxHistoryItems = 1000000;

// Keys must stay unique without regard to letter case, since the lookup stops at the first match.
// A trailing false clears `whole`, so MenuFontSize takes 12.5 while MaxItemSize refuses it. The
// size is written out and has to grow with the table: a row beyond it does not compile.
constexpr std::array<NumericSettingRange, 15> kRanges{{
    {"MaxItemSize",
     SettingRecord::Clip,
     1,
     kMaxHistoryItems,
     {"记录历史条目上限", "History item limit"}},
    {"DefaultPasteDelay",
     SettingRecord::Clip,
     0,
     kMaxPasteDelayMs,
     {"粘贴前延迟", "Delay before paste"}},
    {"ClipListImagePreviewMaxHeightPx",
     SettingRecord::Clip,
     40,
     640,
     {"列表图片预览最大高度", "Maximum image preview height"}},
    {"SplitLinesMaxCount",
     SettingRecord::Clip,
     10,
     5000,
     {"按行拆分最大行数", "Confirm before splitting many lines"}},
    {"ListLimit", SettingRecord::QuickPaste, 3, 50, {"非置顶条数", "Unpinned item count"}},
    {"SelectionMemorySeconds",
     SettingRecord::QuickPaste,
     0,
     300,
     {"记忆有效期（秒）", "Memory duration (seconds)"}},
    {"BurstGapSeconds",
     SettingRecord::QuickPaste,
     0,
     300,
     {"爆发间隔（秒）", "Burst interval (seconds)"}},
    {"MaxQueueLength", SettingRecord::QuickPaste, 1, 50, {"队列上限", "Queue limit"}},
    {"SessionIdleSeconds",
     SettingRecord::QuickPaste,
     10,
     600,
     {"空闲超时（秒）", "Idle timeout (seconds)"}},
    {"WindowBackgroundBlend",
     SettingRecord::GlobalApp,
     0,
     100,
     {"背景混合比例", "Background blend"}},
    {"ReOpenHistoryLimit", SettingRecord::User, 1, 2000, {"历史记录上限", "History limit"}},
    {"ReOpenMenuLimit", SettingRecord::User, 1, 100, {"重开菜单显示数量", "Folders in Reopen"}},
    {"MenuFontSize", SettingRecord::Menu, 12, 30, {"字体大小", "Font size"}, false},
    {"MenuMaxWidth", SettingRecord::Menu, 300, 500, {"菜单最大宽度", "Maximum menu width"}, false},
    {"MaxSingleLoadCount", SettingRecord::Menu, 5, 50, {"子菜单加载条目", "Submenu batch size"}},
}};

// A bound as the refusal writes it: integral bounds without a fraction.
std::string bound_text(double bound) {
    // The size test guards the cast, because an infinity or a double too large for int64_t must
    // not be converted; below 9.0e15 whole doubles are still exact. 2000 gives "2000", while 0.5
    // falls through to the six decimals of std::to_string, "0.500000".
    if (std::trunc(bound) == bound && std::fabs(bound) < 9.0e15) {
        return std::to_string(static_cast<std::int64_t>(bound));
    }
    return std::to_string(bound);
}

}  // namespace

// The span looks at static storage, so it stays valid for the whole run, as do the row pointers
// find_numeric_setting_range returns.
std::span<const NumericSettingRange> numeric_setting_ranges() {
    return kRanges;
}

const NumericSettingRange* find_numeric_setting_range(std::string_view key) {
    for (const NumericSettingRange& range : kRanges) {
        if (equals_ascii_ci(range.key, key)) {
            return &range;
        }
    }
    return nullptr;
}

// Ids are compared letter for letter, unlike setting keys, so "Clip" writes no record. A new
// enumerator needs its own case here; without one it ends at the final false and its settings go
// unchecked for every id.
bool config_id_writes_record(std::string_view config_id, SettingRecord record) {
    switch (record) {
        case SettingRecord::Clip:
            return config_id == "clip" || config_id == "trigger";
        case SettingRecord::QuickPaste:
            return config_id == "quickPaste" || config_id == "trigger";
        case SettingRecord::GlobalApp:
            return config_id == "global" || config_id == "homeGlobal";
        case SettingRecord::User:
            return config_id == "user";
        case SettingRecord::Menu:
            return config_id == "menu_global";
        case SettingRecord::Panel:
            return config_id == "panel";
        case SettingRecord::FileMenu:
            return config_id == "menu_file";
    }
    return false;
}

std::string numeric_range_refusal(std::string_view label, double min, double max,
                                  FormLanguage language) {
    if (language == FormLanguage::English) {
        return std::string(label) + " must be between " + bound_text(min) + " and " +
               bound_text(max) + ".";
    }
    return std::string(label) + "必须在 " + bound_text(min) + " 到 " + bound_text(max) + " 之间。";
}

// `typed` is repeated as given, without parsing, while `bound` is printed by the same rule as the
// two limits: 3, 50, "99" and 50 end in "99 was taken as 50."
std::string numeric_range_adjustment(std::string_view label, double min, double max,
                                     std::string_view typed, double bound, FormLanguage language) {
    if (language == FormLanguage::English) {
        return std::string(label) + " must be between " + bound_text(min) + " and " +
               bound_text(max) + "; " + std::string(typed) + " was taken as " + bound_text(bound) +
               ".";
    }
    return std::string(label) + "必须在 " + bound_text(min) + " 到 " + bound_text(max) + " 之间；" +
           std::string(typed) + " 按 " + bound_text(bound) + " 计算。";
}

std::string numeric_type_refusal(std::string_view label, bool fraction, FormLanguage language) {
    if (language == FormLanguage::English) {
        return std::string(label) + (fraction ? " must be a whole number." : " must be a number.");
    }
    return std::string(label) + (fraction ? "必须是整数。" : "必须是数字。");
}

std::optional<std::string> check_numeric_setting(const NumericSettingRange& range,
                                                 const Json& value, FormLanguage language) {
    // The tests run from kind to size, so a text or null is refused for its type before any number
    // is read from it.
    const std::string_view label = range.label.in(language);
    if (!value.is_number()) {
        return numeric_type_refusal(label, false, language);
    }
    // The JSON type decides, not the value: 5.0 is held as a float and is refused for a
    // whole-number setting although nothing would be lost.
    if (range.whole && value.is_number_float()) {
        return numeric_type_refusal(label, true, language);
    }
    // Compared as the JSON number says, before any narrowing: 4294967301 is far above every
    // bound, not the 5 of its low 32 bits.
    bool inside = false;
    // Unsigned numbers are tested first because is_number_integer is true for them as well; read
    // as int64_t, one above 9223372036854775807 would turn negative.
    if (value.is_number_unsigned()) {
        inside = static_cast<double>(value.get<std::uint64_t>()) <= range.max &&
                 static_cast<double>(value.get<std::uint64_t>()) >= range.min;
    } else if (value.is_number_integer()) {
        const auto number = static_cast<double>(value.get<std::int64_t>());
        inside = number >= range.min && number <= range.max;
    } else {
        // Reached only by settings with `whole` cleared. For MenuFontSize 12.5 passes and 30.5 is
        // refused; a NaN or an infinity counts as outside.
        const double number = value.get<double>();
        inside = std::isfinite(number) && number >= range.min && number <= range.max;
    }
    if (inside) {
        return std::nullopt;
    }
    return numeric_range_refusal(range.label.in(language), range.min, range.max, language);
}

std::optional<std::string> check_numeric_setting_values(std::string_view config_id,
                                                        const Json& values, FormLanguage language) {
    if (!values.is_object()) {
        return std::nullopt;
    }
    // Each member is tested on its own, so when an object holds both "ListLimit" and "listLimit",
    // both must be in range. The walk ends at the first refusal in the object's own order.
    for (const auto& [key, value] : values.items()) {
        const NumericSettingRange* range = find_numeric_setting_range(key);
        // A key of another record is passed over, not refused: ListLimit 500 goes through for
        // "clip", which does not write the quick-paste record, but is refused for "trigger" and
        // "quickPaste".
        if (range == nullptr || !config_id_writes_record(config_id, range->record)) {
            continue;
        }
        if (auto refusal = check_numeric_setting(*range, value, language)) {
            return refusal;
        }
    }
    return std::nullopt;
}

std::optional<SettingRepair> keep_setting_in_range(std::string_view file, std::string_view key,
                                                   std::int32_t& member, std::int32_t fallback) {
    const NumericSettingRange* range = find_numeric_setting_range(key);
    // An unknown key leaves the member untouched, just like a number in range. The comparison is
    // made in double, which holds every int32_t exactly, and both bounds count as inside.
    if (range == nullptr || (member >= range->min && member <= range->max)) {
        return std::nullopt;
    }
    // The old number must be turned into text before `member` is overwritten below, or the message
    // would name the fallback twice. ListLimit 99 with a fallback of 10 reads "ListLimit 99 is
    // outside 3..50; 10 is used instead."
    const std::string value = std::to_string(member);
    const std::string bounds = bound_text(range->min) + ".." + bound_text(range->max);
    const std::string used = std::to_string(fallback);
    SettingRepair repair{
        .file = std::string(file),
        .key = std::string(key),
        .english = std::string(file) + ": " + std::string(key) + " " + value + " is outside " +
                   bounds + "; " + used + " is used instead.",
        .chinese = std::string(file) + "：" + std::string(key) + " 的值 " + value + " 不在 " +
                   bounds + " 之内，本次改用 " + used + "。",
    };
    member = fallback;
    return repair;
}

}  // namespace qm
