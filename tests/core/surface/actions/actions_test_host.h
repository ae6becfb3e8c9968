#pragma once
// A host on the in-memory desktop for the row-action, pin and copy-toast tests: a native store
// in the test's folder, the data layout of that folder (its Image folder made), an editor window
// of another process and helpers to store clips.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/config/data_layout.h"
#include "core/host/host_handle.h"
#include "core/host/process_mode.h"
#include "core/model/tables/clip_table.h"
#include "platform/sim/sim_desktop.h"
#include "tests/core/store/store_fixture.h"
#include "tests/support/host_fakes.h"

namespace qm::test {

inline constexpr WindowHandle kEditorWindow = 0x200;
inline constexpr WindowHandle kOtherAppWindow = 0x300;
inline constexpr platform::ProcessId kEditorPid = 2000;

class ActionsHost : public StoreFixture {
protected:
    platform::SimDesktop desktop;
    HostCore host;

    void SetUp() override;

    const DataLayout& layout() const { return *host.layout; }

    void store_clip(const ClipRecord& record) {
        auto store = host.store->lock();
        ASSERT_TRUE(insert_clip_item_row(*store, record, true).has_value());
    }
    static ClipRecord text_clip(const std::string& id, const std::string& text) {
        ClipRecord record;
        record.id = id;
        record.kind = ClipKind::TextClipItem;
        record.body_text = text;
        return record;
    }
    // An image clip whose file exists inside the Image folder.
    ClipRecord image_clip(const std::string& id) {
        const auto path = layout().images / (id + ".png");
        std::ofstream(path) << "png";
        ClipRecord record;
        record.id = id;
        record.kind = ClipKind::ImageClipItem;
        record.image_path = path.string();
        record.file_paths = {path.string()};
        return record;
    }
    void run_pin_tool(const std::string& executable, platform::ProcessId id = 700) {
        desktop.processes().add_process({id, executable}, "/opt/tools/" + executable);
    }
};

}  // namespace qm::test
