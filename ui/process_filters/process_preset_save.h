#pragma once
// How the process filter editor's changes become writes of the preset write registry: the save
// intent made from the editor's list and draft, its submission (a new write, or a retry of the
// failed write the editor holds), the receipt task that applies the outcome to the editor that
// is still waiting for it, and the recovery draft kept up to date with every edit. The controls
// that start these (save and enable, rename, delete, retry) are declared with the editor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/lists/process_preset_writes.h"
#include "ui/process_filters/process_filter_editor.h"
#include "uikit/app.h"
#include "uikit/task.h"

namespace qm {

// Makes the intent of a change: Add (with `is_add`, target `target_id`), else Rename when the
// snapshot still holds the target, Delete otherwise; the editor's draft and open rename travel
// with it. No target for a rename or delete: "Process preset save intent is unavailable." on
// the status line. Nothing while closed or saving.
void make_process_preset_intent(ProcessFilterEditor& editor, std::vector<ProcessPreset> snapshot,
                                std::optional<std::string> enabled_id_after_save, bool is_add,
                                std::optional<std::string> target_id,
                                uikit::Context<ProcessFilterEditor>& cx);

// Registers the intent (as a retry when the editor holds a failed write) and starts its writer
// and the receipt task; a refusal goes to the status line and changes nothing else.
void submit_process_preset_intent(ProcessFilterEditor& editor, ProcessPresetSaveIntent intent,
                                  uikit::Context<ProcessFilterEditor>& cx);

// Copies the draft and the open rename into the watched write's recovery draft.
void store_process_preset_recovery_draft(ProcessFilterEditor& editor, const uikit::App& app);

// The open rename as (target, rename input text); none without one.
std::optional<ProcessPresetRenameDraft> current_rename_draft(const ProcessFilterEditor& editor,
                                                             const uikit::App& app);

// What the receipt task compares when the outcome arrives.
struct ProcessPresetReceiptCapture {
    std::uint64_t generation = 0;
    std::uint64_t write_id = 0;
    std::vector<ProcessPreset> snapshot;
    std::optional<std::string> enabled_id_after_save;
    std::optional<ProcessPresetRenameDraft> rename_draft;
    std::uint64_t draft_revision = 0;
    std::uint64_t rename_revision = 0;
    bool is_add = false;
};

// Applies an outcome to the editor: dropped unless the editor is open, of the same generation
// and still watching this write; else Saved (and Finished for an untouched add) or the failure.
void apply_process_preset_receipt(ProcessFilterEditor& editor,
                                  const ProcessPresetReceiptCapture& captured,
                                  Expected<ProcessPresetWriteState, std::string> receipt,
                                  uikit::Context<ProcessFilterEditor>& cx);

}  // namespace qm
