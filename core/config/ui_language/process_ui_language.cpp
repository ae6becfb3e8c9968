/*
 * Keeps the language setting and its resolution in two independent atomics and picks bilingual
 * texts by the resolved one. store_process_ui_language resolves a setting and fills both; the text
 * functions then go through process_ui_is_chinese, so choosing a text neither asks the system
 * again nor takes a lock. Until a resolution is stored, texts come out in English.
 */
#include "core/config/ui_language/process_ui_language.h"

#include <atomic>
#include <cstdint>

#include "platform/api/system_info.h"

namespace qm {
namespace {

// The process-wide UI language. A single byte, so readers never need a lock; a reader may see
// the old or the new value while it changes.
std::atomic<std::uint8_t> g_process_ui_language{static_cast<std::uint8_t>(UiLanguageCode::System)};

// The resolved UI language: Chinese or English, never System once stored.
std::atomic<std::uint8_t> g_process_resolved_ui_language{
    static_cast<std::uint8_t>(UiLanguageCode::English)};

}  // namespace

void set_process_ui_language(UiLanguageCode code) {
    // Relaxed order is enough because the byte stands alone: no other data is published through
    // it.
    g_process_ui_language.store(static_cast<std::uint8_t>(code), std::memory_order_relaxed);
}

UiLanguageCode process_ui_language() {
    return static_cast<UiLanguageCode>(g_process_ui_language.load(std::memory_order_relaxed));
}

void set_process_resolved_ui_language(UiLanguageCode code) {
    g_process_resolved_ui_language.store(static_cast<std::uint8_t>(code),
                                         std::memory_order_relaxed);
}

UiLanguageCode process_resolved_ui_language() {
    return static_cast<UiLanguageCode>(
        g_process_resolved_ui_language.load(std::memory_order_relaxed));
}

bool process_ui_is_chinese() {
    return process_resolved_ui_language() == UiLanguageCode::Chinese;
}

// The result is a view of the chosen argument, so that text must outlive it; string literals
// always do.
std::string_view process_ui_text(std::string_view chinese, std::string_view english) {
    return process_ui_is_chinese() ? chinese : english;
}

std::string process_ui_string(std::string_view chinese, std::string_view english) {
    return std::string(process_ui_text(chinese, english));
}

std::string_view process_ui_count_noun(std::uint64_t count, std::string_view chinese,
                                       std::string_view one, std::string_view many) {
    return process_ui_text(chinese, count == 1 ? one : many);
}

std::string process_ui_count_text(std::uint64_t count, std::string_view chinese,
                                  std::string_view one, std::string_view many) {
    std::string text = std::to_string(count);
    text += ' ';
    text += process_ui_count_noun(count, chinese, one, many);
    return text;
}

UiLanguageCode resolve_ui_language(UiLanguageCode setting, const platform::SystemInfo* system) {
    return ui_language_is_chinese(setting, system) ? UiLanguageCode::Chinese
                                                   : UiLanguageCode::English;
}

UiLanguageCode store_process_ui_language(UiLanguageCode setting,
                                         const platform::SystemInfo* system) {
    const UiLanguageCode resolved = resolve_ui_language(setting, system);
    // These are two separate stores: a reader between them sees the new setting with the old
    // resolution, so for a moment texts may still come in the former language.
    set_process_ui_language(setting);
    set_process_resolved_ui_language(resolved);
    return resolved;
}

bool ui_language_is_chinese(UiLanguageCode code, const platform::SystemInfo* system) {
    switch (code) {
        case UiLanguageCode::Chinese:
            return true;
        case UiLanguageCode::English:
            return false;
        // System leaves the switch to be decided by the desktop language below, where the null
        // test has to come before the call on `system`.
        case UiLanguageCode::System:
            break;
    }
    return system != nullptr &&
           platform::is_chinese_language_tag(system->user_default_ui_language());
}

}  // namespace qm
