#pragma once
// The settings form's confirmation before a write that deletes stored clips: a history item
// limit lowered below the unpinned clips the history holds. The write waits (nothing is sent to
// the core) until the user answers the dialog the form draws over the whole window: "Delete"
// sends it, "Cancel" (the button, Escape, or a press outside the card) keeps the stored limit,
// shows it again in the field's input and deletes nothing. While the dialog is open the form
// counts as busy and takes no other key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/json.h"
#include "uikit/element.h"
#include "uikit/entity.h"
#include "uikit/window.h"

namespace qm {

struct SettingsForm;

// A write waiting for the user's answer.
struct RemovalConfirmation {
    std::string key;
    Json value;
    // The clips the write would delete when it was asked (at least 1).
    std::int64_t removed = 0;
};

// The dialog's texts in the form's language (1 Chinese, 2 English).
struct RemovalConfirmationTexts {
    std::string title;
    std::string description;
    std::string confirm;
    std::string cancel;
};
RemovalConfirmationTexts removal_confirmation_texts(const RemovalConfirmation& confirmation,
                                                    std::uint8_t language);

// Called before a field write is queued: when writing `value` under `key` would delete clips,
// opens the confirmation (replacing one already open) and answers true: the caller then writes
// nothing.
bool ask_before_removal(SettingsForm& form, std::string_view key, const Json& value,
                        uikit::Window& window, uikit::Context<SettingsForm>& cx);

// The user's answer to the open confirmation (nothing when none is open).
void answer_removal_confirmation(SettingsForm& form, bool confirmed, uikit::Window& window,
                                 uikit::Context<SettingsForm>& cx);

// The dialog over the whole window while a confirmation is open.
std::optional<uikit::AnyElement> render_removal_confirmation(SettingsForm& form,
                                                             uikit::Window& window,
                                                             uikit::Context<SettingsForm>& cx);

}  // namespace qm
