#pragma once
// A host on the in-memory desktop for the row-action, pin and copy-toast tests: a native store
// in the test's folder, the data layout of that folder (its Image folder made), an editor window
// of another process and helpers to store clips.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/config/data_layout.h"
#include "core/host/host_core.h"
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

    void SetUp() override {
        HostState state;
        state.capture_settings = make_capture_settings_handles(state.clip_config);
        host = assemble_host_core(std::move(state), 0);
        host.platform = desktop.platform();
        host.process_mode = std::make_shared<ProcessMode>(desktop.platform()->system);
        host.store = std::make_shared<Guarded<StoreConnection>>(open_native_store());
        DataLayout layout = make_data_layout(folder());
        std::filesystem::create_directories(layout.images);
        host.layout = std::make_shared<const DataLayout>(layout);
        desktop.add_window(
            {.handle = kEditorWindow, .rect = {0, 0, 800, 600}, .process_id = kEditorPid});
        desktop.add_window(
            {.handle = kOtherAppWindow, .rect = {0, 0, 800, 600}, .process_id = kEditorPid + 1});
    }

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
