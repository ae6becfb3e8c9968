#pragma once
// The process-wide UI language for one test: the setting and the resolved language in effect
// are saved on construction and put back on destruction, so that a test's language never
// leaks into the next one.

#include <optional>

#include "core/host/service/ui_language_service.h"

namespace qm::test {

class ScopedProcessLanguage {
public:
    // Saves both values; with `resolved`, that language is in effect until the end of the scope.
    explicit ScopedProcessLanguage(std::optional<UiLanguageCode> resolved = std::nullopt)
        : setting_(process_ui_language()), resolved_(process_resolved_ui_language()) {
        if (resolved)
            set_process_resolved_ui_language(*resolved);
    }
    ~ScopedProcessLanguage() {
        set_process_ui_language(setting_);
        set_process_resolved_ui_language(resolved_);
    }
    ScopedProcessLanguage(const ScopedProcessLanguage&) = delete;
    ScopedProcessLanguage& operator=(const ScopedProcessLanguage&) = delete;

private:
    UiLanguageCode setting_;
    UiLanguageCode resolved_;
};

}  // namespace qm::test
