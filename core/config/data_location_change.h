#pragma once
// Moving the data root from the settings form: the requested folder (a custom one, the
// built-in default or the older edition's folder) is checked by the folder rules, confirmed by
// the user, the current data is copied into the new folder and checked there (the older
// edition's folder is used as it is), the data-root file is written, and the program restarts to
// use it. The current folder keeps its data. Messages are fixed Chinese texts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/config_writers.h"
#include "core/config/data_root.h"
#include "core/util/expected.h"
#include "core/util/json.h"
#include "core/util/operation_error.h"

namespace qm {

// What an update of the data location came to.
enum class DataLocationUpdate {
    // The older edition's folder, used as it is.
    SavedWithoutRestart,  // applies at the next start (the host did not replace the process)
    SavedAndRestarting,
    // The data was copied into the new folder and checked there; the program restarts on it.
    MovedAndRestarting,
    Unchanged,
    Cancelled,  // not confirmed, or dialogs are not allowed; nothing written
};

// The user's answer to a question box; a box that was never answered counts as no answer.
enum class DialogAnswer { Yes, No, NotAnswered };

// A modal question with Yes and No buttons.
struct QuestionBox {
    std::uint64_t owner_window = 0;  // the window the box belongs to; 0 for none
    std::string caption;
    std::string text;
};

// The program's native message boxes, provided by the UI.
class MessageBoxes {
public:
    virtual ~MessageBoxes();
    // Shows the question and blocks until it is answered.
    virtual DialogAnswer ask_yes_no(const QuestionBox& box) = 0;
};

// The host's message boxes: the UI installs its own once it exists; until then, and after it
// withdrew them, no question is answered.
class MessageBoxesSlot final : public MessageBoxes {
public:
    // Installs `boxes` in place of the ones installed before; null withdraws them.
    void install(std::shared_ptr<MessageBoxes> boxes);
    DialogAnswer ask_yes_no(const QuestionBox& box) override;

private:
    std::mutex mutex_;
    std::shared_ptr<MessageBoxes> installed_;
};

// How a data-location change talks to the user and restarts the program.
struct DataLocationChangeContext {
    // Whether native dialogs may appear (not headless and the dialog switch is "1").
    bool native_dialogs_enabled = false;
    // The UI's message boxes; none until a UI provides them, and then every change is
    // cancelled.
    MessageBoxes* message_boxes = nullptr;
    std::uint64_t owner_window = 0;
    // The host's restart request; a missing one is a failed restart.
    RestartHostProcess restart_host_process;
    // Copies the current data into the new data root and puts it in place there (move_data_root,
    // core/config/data_move.h); a missing one refuses every change of folder.
    std::function<Expected<void, std::string>(const std::filesystem::path& new_root)> move_data;
};

// The confirmation box's caption (the product's name) and its text in the UI language: one for
// a folder the data is copied into, one for the older edition's folder (`legacy`), which is used
// as it is.
inline constexpr std::string_view kDataLocationDialogCaption = "Quillmarsh";
std::string data_location_question(bool legacy);

// Applies the data-location form's values (`useLegacyDataRoot`, `dataFolder`,
// `overrideDataRoot`, `DataRoot`) for a process running on `current_root`. A value of the wrong
// type or a folder the rules refuse is InvalidParams, a change the override variable or the
// command line rules out NotSupported, an older edition's folder that is not found NotFound;
// what fails in the files, the move or the restart is Failed.
OperationResult<DataLocationUpdate> update_data_location(
    const DataLocationSettings& settings, const Json& values,
    const std::filesystem::path& current_root, const DataLocationChangeContext& context);

// Writes the data-root file for a folder (created and write-tested first) or, without one,
// for the built-in default.
Expected<void, std::string> save_data_root_choice(
    const DataLocationSettings& settings, const std::optional<std::filesystem::path>& folder);

// The message after the choice was saved but the restart failed.
std::string restart_failed_message(std::string_view error);

}  // namespace qm
