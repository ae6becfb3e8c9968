#include "ui/windows/window_openers.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "core/config/ui_language/process_ui_language.h"

namespace qm {

namespace {

// The refusal in the UI language for the asking window's error line, and once in the log (the
// process's log is spdlog's default logger), so a control that cannot act in the design preview
// is never a silent dead end.
std::unexpected<std::string> refuse(std::string_view chinese, std::string_view english) {
    spdlog::warn("History window: {}", english);
    return std::unexpected(std::string(process_ui_text(chinese, english)));
}

class UnavailableEditor final : public ItemEditorOpener {
public:
    Expected<void, std::string> open_item_editor(const ItemEditorRequest&, uikit::App&) override {
        return refuse("编辑窗口在设计预览中不可用。",
                      "The editor window is not available in the design preview.");
    }
    bool editor_open() const override { return false; }
    std::optional<Json> editor_report(uikit::App&) override { return std::nullopt; }
};

class UnavailableSettings final : public SettingsOpener {
public:
    Expected<void, std::string> open_settings(std::string_view) override {
        return refuse("设置窗口在设计预览中不可用。",
                      "The settings window is not available in the design preview.");
    }
    Expected<void, std::string> open_text_actions(std::string_view) override {
        return refuse("设置窗口在设计预览中不可用。",
                      "The settings window is not available in the design preview.");
    }
    bool settings_open() const override { return false; }
    std::optional<Json> settings_report(uikit::App&) override { return std::nullopt; }
};

class UnavailableManagement final : public ManagementOpener {
public:
    Expected<void, std::string> open_management(std::string_view) override {
        return refuse("主窗口在设计预览中不可用。",
                      "The main window is not available in the design preview.");
    }
    bool management_open() const override { return false; }
};

class UnavailablePanel final : public FavoritePanelOpener {
public:
    Expected<void, std::string> open_favorite_panel(std::string_view) override {
        return refuse("收藏面板在设计预览中不可用。",
                      "The favorite panel is not available in the design preview.");
    }
    bool favorite_panel_open() const override { return false; }
};

class UnavailableSequentialPastePreview final : public SequentialPastePreviewOpener {
public:
    Expected<std::shared_ptr<SequentialPastePreviewPanel>, std::string> open_sequential_paste_preview(
        SequentialPastePreviewRequest, uikit::Window&, uikit::App&) override {
        return refuse("连续粘贴预览在设计预览中不可用。",
                      "The sequential-paste preview is not available in the design preview.");
    }
};

}  // namespace

ItemEditorOpener::~ItemEditorOpener() = default;
SettingsOpener::~SettingsOpener() = default;
ManagementOpener::~ManagementOpener() = default;
FavoritePanelOpener::~FavoritePanelOpener() = default;
SequentialPastePreviewOpener::~SequentialPastePreviewOpener() = default;
SequentialPastePreviewPanel::~SequentialPastePreviewPanel() = default;

// The "not available" forms hold nothing, so every caller shares one of each.
std::shared_ptr<ItemEditorOpener> ItemEditorOpener::unavailable() {
    static const std::shared_ptr<ItemEditorOpener> opener = std::make_shared<UnavailableEditor>();
    return opener;
}

std::shared_ptr<SettingsOpener> SettingsOpener::unavailable() {
    static const std::shared_ptr<SettingsOpener> opener = std::make_shared<UnavailableSettings>();
    return opener;
}

std::shared_ptr<ManagementOpener> ManagementOpener::unavailable() {
    static const std::shared_ptr<ManagementOpener> opener =
        std::make_shared<UnavailableManagement>();
    return opener;
}

std::shared_ptr<FavoritePanelOpener> FavoritePanelOpener::unavailable() {
    static const std::shared_ptr<FavoritePanelOpener> opener = std::make_shared<UnavailablePanel>();
    return opener;
}

std::shared_ptr<SequentialPastePreviewOpener> SequentialPastePreviewOpener::unavailable() {
    static const std::shared_ptr<SequentialPastePreviewOpener> opener =
        std::make_shared<UnavailableSequentialPastePreview>();
    return opener;
}

WindowCloseAnswer answered_window_close(uikit::App& app, std::optional<std::string> refusal) {
    uikit::UiReply<std::optional<std::string>> reply =
        uikit::make_ui_reply<std::optional<std::string>>(app);
    reply.sender.send(std::move(refusal));
    return std::move(reply.receiver);
}

}  // namespace qm
