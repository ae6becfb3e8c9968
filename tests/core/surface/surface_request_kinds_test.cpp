#include "core/surface/surface_request_kinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qm {
namespace {

using K = SurfaceRequestKind;

// The host state a gate reads, set field by field.
struct FakeGateState final : SurfaceGateState {
    bool clipboard_visible = false;
    bool collapsed = false;
    bool edge_hidden = false;
    bool main_visible = false;
    bool quick_paste = false;
    bool copy_toast = false;
    bool super_menu = false;
    bool panel = false;

    bool history_window_visible() const override { return clipboard_visible; }
    bool clipboard_collapsed() const override { return collapsed; }
    bool clipboard_edge_hidden() const override { return edge_hidden; }
    bool management_window_visible() const override { return main_visible; }
    bool quick_paste_visible() const override { return quick_paste; }
    bool copy_toast_visible() const override { return copy_toast; }
    bool super_menu_shown() const override { return super_menu; }
    bool panel_window_visible() const override { return panel; }
};

// A host kind of the next free byte, as a new kind would be added: its row alone, gate included.
constexpr SurfaceRequestKind kStubKind{kSurfaceRequestKindCount};

std::vector<SurfaceKindInfo> rows_with_stub() {
    const auto host = host_surface_kind_rows();
    std::vector<SurfaceKindInfo> rows(host.begin(), host.end());
    rows.push_back(SurfaceKindInfo{.kind = kStubKind,
                                   .carries_payload = true,
                                   .releases = "stub",
                                   .asks_window = "The stub window",
                                   .applies = [](const SurfaceGateState& s) {
                                       return s.panel_window_visible() && !s.management_window_visible();
                                   }});
    return rows;
}

SurfaceRequest stub_request(Json payload) {
    return SurfaceRequest{.kind = kind_byte(kStubKind), .payload = std::move(payload)};
}

TEST(SurfaceKindTable, AStubKindIsKnownByItsRowAlone) {
    const std::vector<SurfaceKindInfo> rows = rows_with_stub();
    ASSERT_TRUE(rows_in_byte_order(rows));
    const SurfaceKindTable kinds(rows);

    const SurfaceKindInfo* stub = kinds.row(kind_byte(kStubKind));
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->releases, "stub");
    EXPECT_EQ(stub->asks_window, "The stub window");
    // The host's own table does not know the byte: nothing outside the row made it a kind.
    EXPECT_EQ(host_surface_kinds().row(kind_byte(kStubKind)), nullptr);
    EXPECT_EQ(kinds.row(kind_byte(kStubKind) + 1), nullptr);
}

TEST(SurfaceKindTable, AStubKindsPayloadTellsItsRequestsApartAsItsRowSays) {
    const std::vector<SurfaceKindInfo> rows = rows_with_stub();
    const SurfaceKindTable kinds(rows);
    const SurfaceRequest a = stub_request(Json{{"surface", "a"}});
    const SurfaceRequest b = stub_request(Json{{"surface", "b"}});
    EXPECT_FALSE(surface_target_eq(kinds, a, b));
    EXPECT_TRUE(surface_target_eq(kinds, a, stub_request(Json{{"surface", "a"}})));

    // The same byte without a payload in its row compares by kind alone.
    std::vector<SurfaceKindInfo> plain = rows;
    plain.back().carries_payload = false;
    EXPECT_TRUE(surface_target_eq(SurfaceKindTable(plain), a, b));
}

TEST(SurfaceKindTable, AStubKindsGateIsTheOneInItsRow) {
    const std::vector<SurfaceKindInfo> rows = rows_with_stub();
    const SurfaceKindTable kinds(rows);
    FakeGateState state;
    EXPECT_FALSE(kinds.applies(state, kind_byte(kStubKind)));
    state.panel = true;
    EXPECT_TRUE(kinds.applies(state, kind_byte(kStubKind)));
    state.main_visible = true;
    EXPECT_FALSE(kinds.applies(state, kind_byte(kStubKind)));
    // The host's table refuses the byte, which names none of its kinds.
    EXPECT_FALSE(host_surface_kinds().applies(state, kind_byte(kStubKind)));
}

TEST(SurfaceKindTable, KindsWithoutAGateAndWindowKindsAlwaysApplyAndUnknownBytesNever) {
    const SurfaceKindTable& kinds = host_surface_kinds();
    const FakeGateState nothing_shown;
    EXPECT_TRUE(kinds.applies(nothing_shown, kind_byte(K::RefreshHostState)));
    EXPECT_TRUE(kinds.applies(nothing_shown, kind_byte(K::RoutedKey)));
    EXPECT_TRUE(kinds.applies(nothing_shown, kFirstWindowRequestKind));
    EXPECT_FALSE(kinds.applies(nothing_shown, kFirstWindowRequestKind - 1));
    EXPECT_FALSE(kinds.applies(nothing_shown, kind_byte(K::ShowPanel)));
    EXPECT_TRUE(kinds.applies(nothing_shown, kind_byte(K::HidePanel)));
}

// The history window's fold, expand, tuck and untuck read the three flags of its row's gate.
TEST(SurfaceKindTable, HistoryWindowGatesReadItsShownFoldedAndTuckedFlags) {
    const SurfaceKindTable& kinds = host_surface_kinds();
    struct Case {
        bool visible, collapsed, edge_hidden;
        bool collapse, expand, tuck, untuck;
    };
    const Case cases[] = {
        {false, false, false, false, false, false, false},
        {true, false, false, false, true, false, true},
        {true, true, false, true, false, false, false},
        {true, false, true, false, false, true, false},
        {true, true, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        FakeGateState s;
        s.clipboard_visible = c.visible;
        s.collapsed = c.collapsed;
        s.edge_hidden = c.edge_hidden;
        EXPECT_EQ(kinds.applies(s, kind_byte(K::CollapseClipboard)), c.collapse);
        EXPECT_EQ(kinds.applies(s, kind_byte(K::ExpandClipboard)), c.expand);
        EXPECT_EQ(kinds.applies(s, kind_byte(K::TuckClipboardToEdge)), c.tuck);
        EXPECT_EQ(kinds.applies(s, kind_byte(K::UntuckClipboard)), c.untuck);
        EXPECT_EQ(kinds.applies(s, kind_byte(K::ShowClipboard)), c.visible);
        EXPECT_EQ(kinds.applies(s, kind_byte(K::HideClipboard)), !c.visible);
    }
}

}  // namespace
}  // namespace qm
