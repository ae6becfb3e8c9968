#pragma once
// Sets the process-wide UI language for one test and puts the previous one back afterwards.

#include "core/host/service/ui_language_service.h"

namespace qm::test {

class ScopedUiLanguage {
public:
    explicit ScopedUiLanguage(UiLanguageCode code) { set_process_ui_language(code); }
    ~ScopedUiLanguage() { set_process_ui_language(saved_); }
    ScopedUiLanguage(const ScopedUiLanguage&) = delete;
    ScopedUiLanguage& operator=(const ScopedUiLanguage&) = delete;

private:
    UiLanguageCode saved_ = process_ui_language();
};

}  // namespace qm::test
