#pragma once
// The favorite panel's one modal dialog: none, or one of five kinds with what it works on. The
// dialog is drawn over the whole panel (panel_dialogs.h) and opened, submitted and closed by
// panel_dialog_editing.h. The name input serves EditTitle and AddFolder, the text input AddText.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm {

struct PanelDialog {
    // Rename a favorite; `revision` is the item revision read when the dialog opened, sent as
    // the expected revision so that a change made elsewhere meanwhile is refused.
    struct EditTitle {
        std::string item_id;
        std::string revision;
        bool operator==(const EditTitle&) const = default;
    };
    // A new folder in `parent_id`; none: at the top level.
    struct AddFolder {
        std::optional<std::string> parent_id;
        bool operator==(const AddFolder&) const = default;
    };
    // Text added to `parent_id`, as one favorite or one per line.
    struct AddText {
        std::string parent_id;
        bool line_by_line = false;
        bool operator==(const AddText&) const = default;
    };
    // The favorites a click on a folder row moves.
    struct MoveToFolder {
        std::vector<std::string> item_ids;
        bool operator==(const MoveToFolder&) const = default;
    };
    // Folders removed with everything below them, after the user confirmed; the number of
    // descendants that go with them is shown in the warning.
    struct RemoveFolders {
        std::vector<std::string> item_ids;
        std::uint64_t descendant_count = 0;
        bool operator==(const RemoveFolders&) const = default;
    };

    std::variant<EditTitle, AddFolder, AddText, MoveToFolder, RemoveFolders> kind;

    bool operator==(const PanelDialog&) const = default;
};

}  // namespace qm
