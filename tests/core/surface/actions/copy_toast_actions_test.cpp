#include "core/surface/service/copy_toast/copy_toast_actions.h"

#include <gtest/gtest.h>

#include "core/host/host_services.h"
#include "core/surface/copy_toast/toast_state.h"
#include "core/surface/surface_guard.h"
#include "tests/core/surface/actions/actions_test_host.h"

namespace qm::test {
namespace {

inline constexpr WindowHandle kToastWindow = 0x950;

// The copy toast's registry as the toast window would keep it: the session it runs.
class OneSessionOperations final : public CopyToastOperations {
public:
    std::shared_ptr<std::atomic<bool>> session = std::make_shared<std::atomic<bool>>(true);
    mutable bool running = true;

    void finish_copy_toast_operation(const HostCore&, HostState&) const override {
        running = false;
    }
    bool runs_copy_toast_session(const HostCore&, const std::atomic<bool>* open) const override {
        return running && open == session.get();
    }
};

class CopyToastActions : public ActionsHost {
protected:
    OneSessionOperations operations;
    CopyToastActionContext context;

    void SetUp() override {
        ActionsHost::SetUp();
        desktop.add_window({.handle = kToastWindow,
                            .rect = {0, 0, 100, 100},
                            .process_id = platform::SimDesktop::kOwnProcessId});
        desktop.set_foreground(kEditorWindow);
        host.services->copy_toast->state->lock()->visible = true;
        context.target = InputTarget{kEditorWindow, kEditorPid};
        context.session = operations.session;
        context.toast_window = kToastWindow;
        context.open = std::make_shared<std::atomic<bool>>(true);
        context.host = host.state.get();
        store_clip(text_clip("t", "hi"));
    }

    Expected<Json, std::string> act(Json request) {
        return run_copy_toast_action(host, request, context, operations);
    }
};

TEST_F(CopyToastActions, ADismissedToastRefusesBeforeTheItemIsRead) {
    {
        auto state = host.state->lock();
        (void)dismiss_copy_toast(host, *state, "dismiss", operations);
    }
    EXPECT_EQ(act({{"action", "copy-only"}, {"id", "missing"}}).error(), kCopyToastClosedText);
    host.services->copy_toast->state->lock()->visible = true;
    EXPECT_EQ(act({{"action", "copy-only"}, {"id", "t"}}).error(), kCopyToastClosedText)
        << "the registry no longer runs the session";
    operations.running = true;
    context.host = nullptr;
    EXPECT_EQ(act({{"action", "copy-only"}, {"id", "t"}}).error(), kCopyToastClosedText)
        << "another host's toast";
}

TEST_F(CopyToastActions, RequestFieldsAndActions) {
    EXPECT_EQ(act({{"id", "t"}}).error(), "action is required.");
    EXPECT_EQ(act({{"action", "copy-only"}, {"id", ""}}).error(), "id is required.");
    EXPECT_EQ(act({{"action", "copy-only"}, {"id", "none"}}).error(), "Item not found.");
    EXPECT_EQ(act({{"action", "dance"}, {"id", "t"}}).error(), kCopyToastUnknownActionText);
    EXPECT_EQ(act({{"action", "reveal-folder"}, {"id", "t"}}).error(), kCopyToastNoFolderText);
    EXPECT_EQ(act({{"action", "pin"}, {"id", "t"}, {"provider", "PixPin"}}).error(),
              kCopyToastPinUnavailableText);
    const auto copied = act({{"action", "copy-only"}, {"id", "t"}});
    ASSERT_TRUE(copied.has_value()) << copied.error();
    EXPECT_EQ(copied->dump(), R"({"ok":true,"consumed":false})");
    EXPECT_EQ(desktop.clipboard().read_format(platform::kUnicodeTextFormat).value(),
              std::string("h\0i\0\0\0", 6))
        << "UTF-16 with its terminator";
}

TEST_F(CopyToastActions, InputActionsNeedTheTargetInFront) {
    desktop.set_foreground(kOtherAppWindow);
    EXPECT_EQ(act({{"action", "simulate"}, {"id", "t"}}).error(), kPasteTargetChangedText);
    context.target.reset();
    EXPECT_EQ(act({{"action", "paste"}, {"id", "t"}}).error(), kNoPasteTargetText);
    EXPECT_TRUE(desktop.sent_input().empty());
}

TEST_F(CopyToastActions, SimulateRefusesImagesAndTypesText) {
    store_clip(image_clip("img"));
    EXPECT_EQ(act({{"action", "simulate"}, {"id", "img"}}).error(), kCopyToastNoSimulateText);
    const auto typed = act({{"action", "simulate"}, {"id", "t"}});
    ASSERT_TRUE(typed.has_value()) << typed.error();
    EXPECT_EQ(typed->dump(), R"({"ok":true,"consumed":true})");
    EXPECT_FALSE(desktop.sent_input().empty());
}

TEST(CopyToastPaths, ItemListsFilePathIgnoringAsciiCase) {
    const std::vector<std::string> paths{" /d/Cat.PNG ", ""};
    EXPECT_TRUE(item_lists_file_path(paths, "/d/cat.png"));
    EXPECT_FALSE(item_lists_file_path(paths, "/d/dog.png"));
    ClipRecord files;
    files.kind = ClipKind::FileClipItem;
    files.file_paths = {"/d/a.txt"};
    EXPECT_EQ(item_reveal_path(files), "/d/a.txt");
    EXPECT_EQ(item_reveal_path(ClipRecord{}), "");
}

}  // namespace
}  // namespace qm::test
