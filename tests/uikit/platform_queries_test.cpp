// Platform queries, the clipboard and the native window handle on the offscreen platform.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uikit/clipboard.h"
#include "uikit/detail/qt_native.h"
#include "uikit/native_window.h"
#include "uikit/platform_queries.h"

namespace qm::uikit {
namespace {

// Sets (or unsets) an environment variable for the scope and restores it afterwards.
class ScopedEnv {
public:
    // The old value is copied into a string before anything changes, because setenv and unsetenv
    // may invalidate the pointer getenv returned. A value of nullopt removes the variable for the
    // scope, which is not the same as setting it to an empty string.
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        if (value) {
            // The last argument makes setenv overwrite; with 0 a variable that already exists
            // would keep its value.
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    // Nested scopes on one name unwind in reverse order, so each puts back what the scope around
    // it had set. With GTK_THEME unset outside and "Adwaita:dark" inside, leaving the inner scope
    // unsets it again.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    // A copy would restore the variable a second time, possibly over a value that a later scope
    // had set.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    // Empty when the variable did not exist; the destructor then unsets it instead of writing an
    // empty value.
    std::optional<std::string> old_;
};

TEST(PlatformQueries, ReportsTheOffscreenDisplay) {
    const std::vector<DisplayInfo> all = displays();
    // The fatal check stops the test here when there is no display, before the later lines
    // dereference an empty optional.
    ASSERT_FALSE(all.empty());
    const auto primary = primary_display();
    ASSERT_TRUE(primary.has_value());
    EXPECT_TRUE(primary->is_primary);
    EXPECT_FALSE(primary->id.empty());
    EXPECT_FALSE(primary->bounds.size.is_empty());
    EXPECT_GT(primary->scale_factor, 0);
    // The work area lies inside the display.
    EXPECT_GE(primary->work_area.left(), primary->bounds.left());
    EXPECT_GE(primary->work_area.top(), primary->bounds.top());
    EXPECT_LE(primary->work_area.right(), primary->bounds.right());
    EXPECT_LE(primary->work_area.bottom(), primary->bounds.bottom());
    // Logical size times scale, rounded to the nearest pixel: 801 wide at a scale of 1.25 is
    // 1001.25, so 1001.
    EXPECT_EQ(primary->physical_bounds.width,
              std::lround(primary->bounds.size.width * primary->scale_factor));
    // primary_display() alone cannot show that the flag is unique, so the whole list is counted.
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(), [](const DisplayInfo& d) { return d.is_primary; }),
        1);

    // Compares the full display record, so the lookup by point must describe the display just as
    // primary_display() does.
    EXPECT_EQ(display_at(primary->bounds.center()), primary);
    // A point off every screen belongs to the nearest display.
    const auto far = display_at({-100000, -100000});
    // Only the presence of an answer is checked, not which display it is, so this holds with one
    // screen or several.
    ASSERT_TRUE(far.has_value());
}

TEST(PlatformQueries, PointerAndKeyboardStateAreQueryable) {
    EXPECT_FALSE(mouse_buttons().any());
    EXPECT_FALSE(keyboard_modifiers().any());
    const Point cursor = cursor_position();
    // The test puts the pointer nowhere itself, so it can ask for finite coordinates but not for
    // particular ones.
    EXPECT_TRUE(std::isfinite(cursor.x) && std::isfinite(cursor.y));
}

TEST(PlatformQueries, AppearanceFollowsTheEnvironmentOverrideFirst) {
    // Cleared for the whole test so that the theme of the machine running it cannot decide the
    // last case. The inner scopes set it on top of this and return it to unset.
    ScopedEnv gtk("GTK_THEME", std::nullopt);
    {
        ScopedEnv dark(std::string(kAppearanceEnv), "dark");
        EXPECT_EQ(system_appearance(), Appearance::Dark);
    }
    {
        // The override is matched without regard to case. GTK_THEME says dark at the same time, so
        // Light can only come from the override winning.
        ScopedEnv light(std::string(kAppearanceEnv), "LIGHT");
        ScopedEnv theme("GTK_THEME", "Adwaita:dark");
        EXPECT_EQ(system_appearance(), Appearance::Light);
    }
    {
        // An unknown value is ignored: the desktop's theme decides.
        ScopedEnv bad(std::string(kAppearanceEnv), "sepia");
        ScopedEnv theme("GTK_THEME", "Adwaita:dark");
        EXPECT_EQ(system_appearance(), Appearance::Dark);
    }
    {
        // Offscreen without overrides: the default palette's light window colour.
        ScopedEnv none(std::string(kAppearanceEnv), std::nullopt);
        EXPECT_EQ(system_appearance(), Appearance::Light);
    }
}

// "dark" counts only as a whole part of the name, set off by '-' or ':' and in either case.
// "Materia-dark-compact" has it in the middle and is dark; "Darkroom" merely starts with the same
// letters and stays light.
TEST(PlatformQueries, ThemeNamesImplyAnAppearance) {
    EXPECT_EQ(appearance_from_theme_name("Adwaita-dark"), Appearance::Dark);
    EXPECT_EQ(appearance_from_theme_name("Breeze-Dark"), Appearance::Dark);
    EXPECT_EQ(appearance_from_theme_name("Adwaita:dark"), Appearance::Dark);
    EXPECT_EQ(appearance_from_theme_name("Materia-dark-compact"), Appearance::Dark);
    EXPECT_EQ(appearance_from_theme_name("Adwaita"), Appearance::Light);
    EXPECT_EQ(appearance_from_theme_name("Darkroom"), Appearance::Light);
    EXPECT_EQ(appearance_from_theme_name(""), std::nullopt);
}

TEST(PlatformQueries, ReducedMotionFollowsTheEnvironmentOverride) {
    {
        ScopedEnv on(std::string(kReducedMotionEnv), "1");
        EXPECT_TRUE(reduced_motion_setting());
    }
    {
        ScopedEnv off(std::string(kReducedMotionEnv), "0");
        EXPECT_FALSE(reduced_motion_setting());
    }
    {
        // Only "1" is shown to turn the setting on; another word gives the same result as no
        // override.
        ScopedEnv other(std::string(kReducedMotionEnv), "yes");
        EXPECT_FALSE(reduced_motion_setting());  // offscreen has no desktop setting
    }
    ScopedEnv none(std::string(kReducedMotionEnv), std::nullopt);
    EXPECT_FALSE(reduced_motion_setting());
}

// Builds XSETTINGS property bytes in either byte order.
class XSettingsBuilder {
public:
    // Writes the 12-byte header: the byte-order mark and three unused bytes, the serial at offset
    // 4 and the count at offset 8. bytes() relies on that last offset, so nothing may be inserted
    // before it. big_ has to be set first because u32() reads it.
    explicit XSettingsBuilder(bool big_endian) : big_(big_endian) {
        bytes_ = {std::uint8_t(big_endian ? 1 : 0), 0, 0, 0};
        u32(7);  // serial
        u32(0);  // count, patched in bytes()
    }
    // Type 0 record. The cast keeps the bit pattern of negative values, so -1 is written as four
    // 0xff bytes. Like the other record methods it returns the builder, so calls can be chained.
    XSettingsBuilder& integer(const std::string& name, std::int32_t value) {
        header(0, name);
        u32(std::uint32_t(value));
        ++count_;
        return *this;
    }
    // Type 1 record. The stored length is that of the value without its padding, so a reader must
    // round it up to a multiple of four to find the next record.
    XSettingsBuilder& string(const std::string& name, const std::string& value) {
        header(1, name);
        u32(std::uint32_t(value.size()));
        text(value);
        ++count_;
        return *this;
    }
    // Type 2 record: four 16-bit channels, eight bytes. All are 0xff, so they read the same in
    // both byte orders and need no swapping here.
    XSettingsBuilder& color(const std::string& name) {
        header(2, name);
        for (int i = 0; i < 8; ++i)
            bytes_.push_back(0xff);
        ++count_;
        return *this;
    }
    // Patches the count into a copy, so the builder stays unchanged and can take more records
    // afterwards. Four records give 04 00 00 00 at offsets 8 to 11 in little-endian order and 00
    // 00 00 04 in big-endian order.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out = bytes_;
        for (int i = 0; i < 4; ++i)
            out[8 + std::size_t(i)] = std::uint8_t(count_ >> (8 * (big_ ? 3 - i : i)));
        return out;
    }

private:
    // The part shared by all records: type, one unused byte, 16-bit name length, padded name,
    // serial. The length field holds at most 65535, so longer names would be cut to their low 16
    // bits.
    void header(std::uint8_t type, const std::string& name) {
        bytes_.push_back(type);
        bytes_.push_back(0);
        const auto n = std::uint16_t(name.size());
        if (big_) {
            bytes_.push_back(std::uint8_t(n >> 8));
            bytes_.push_back(std::uint8_t(n));
        } else {
            bytes_.push_back(std::uint8_t(n));
            bytes_.push_back(std::uint8_t(n >> 8));
        }
        text(name);
        u32(1);  // last-change serial
    }
    // Pads the whole buffer, not the string, to a multiple of four. That is the same thing because
    // text always starts on such a boundary: the four bytes before it complete a word.
    // "Net/ThemeName" has 13 bytes and gets three zeros.
    void text(const std::string& s) {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
    }
    // Byte i comes from shift 8 * i in little-endian order and 8 * (3 - i) in big-endian order, so
    // 7 becomes 07 00 00 00 or 00 00 00 07.
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(std::uint8_t(v >> (8 * (big_ ? 3 - i : i))));
    }

    bool big_;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t count_ = 0;
};

TEST(PlatformQueries, ParsesXSettingsInBothByteOrders) {
    for (bool big_endian : {false, true}) {
        // The colour sits between entries that are read back, so the parser has to skip it by
        // exactly the right size to find the theme name after it.
        const auto bytes = XSettingsBuilder(big_endian)
                               .integer("Gtk/EnableAnimations", 0)
                               .color("Gtk/ColorScheme")
                               .string("Net/ThemeName", "Adwaita-dark")
                               .integer("Xft/DPI", -1)
                               .bytes();
        auto settings = parse_xsettings(bytes);
        ASSERT_TRUE(settings.has_value()) << settings.error();
        EXPECT_EQ(settings->integer("Gtk/EnableAnimations"), 0);
        EXPECT_EQ(settings->integer("Xft/DPI"), -1);
        EXPECT_EQ(settings->string("Net/ThemeName"), "Adwaita-dark");
        // An entry of another type is absent to the string getter, not an error.
        EXPECT_EQ(settings->string("Gtk/ColorScheme"), std::nullopt);

        // Every truncation is an error, never a read past the end.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 1) {
            // The cuts run from no bytes to one short of the full 136. Cutting at 116 leaves three
            // whole records, yet it must still fail because the header promises four.
            std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
            EXPECT_FALSE(parse_xsettings(truncated).has_value()) << cut;
        }
    }
    // A header with no records, so the order mark is the only thing that can be wrong: 2 is
    // neither little-endian (0) nor big-endian (1).
    std::vector<std::uint8_t> bad_order = XSettingsBuilder(false).bytes();
    bad_order[0] = 2;
    EXPECT_FALSE(parse_xsettings(bad_order).has_value());
}

TEST(PlatformClipboard, RoundTripsPlainText) {
    PlatformClipboard clipboard;
    const std::string text = "héllo wörld 😀\nline two";
    ASSERT_TRUE(clipboard.write_text(text).has_value());
    EXPECT_TRUE(clipboard.has_text());
    EXPECT_EQ(clipboard.read_text(), text);
    ASSERT_TRUE(clipboard.write_text("").has_value());
    // The fallback tells empty text from no text: a clipboard without any would yield "x" and
    // fail.
    EXPECT_EQ(clipboard.read_text().value_or("x"), "");
}

// ---- the native window handle, offscreen ----

class NativeWindowOffscreen : public ::testing::Test {
protected:
    // native_ is made from window_, so window_ must stay declared first: members are built in that
    // order and destroyed in reverse. The geometry set here is the starting point for the
    // positions worked out in the move and resize tests.
    NativeWindowOffscreen() : native_(detail::make_native_window(window_)) {
        window_.setGeometry(100, 120, 300, 200);
    }

    QWindow window_;
    NativeWindow native_;
};

TEST_F(NativeWindowOffscreen, AppliesBehavioursThroughWindowFlags) {
    EXPECT_FALSE(native_.is_x11());
    EXPECT_EQ(native_.x11_window_id(), std::nullopt);
    EXPECT_FALSE(native_.window_manager_running());

    ASSERT_TRUE(native_.set_tool_window(true).has_value());
    ASSERT_TRUE(native_.set_no_activate(true).has_value());
    ASSERT_TRUE(native_.set_frameless(true).has_value());
    ASSERT_TRUE(native_.set_topmost(true).has_value());
    // The window type is a value within the flags, not a single bit, so it is compared through
    // type() while the hints are tested as flags.
    EXPECT_EQ(window_.type(), Qt::Tool);
    EXPECT_TRUE(window_.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window_.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window_.flags().testFlag(Qt::WindowStaysOnTopHint));
    NativeWindowState state = native_.state();
    EXPECT_TRUE(state.tool_window && state.no_activate && state.frameless && state.topmost);
    EXPECT_FALSE(state.skip_taskbar);  // an X property: never claimed without X

    ASSERT_TRUE(native_.set_tool_window(false).has_value());
    ASSERT_TRUE(native_.set_topmost(false).has_value());
    // Dropping the tool behaviour returns the type to an ordinary window.
    EXPECT_EQ(window_.type(), Qt::Window);
    EXPECT_FALSE(window_.flags().testFlag(Qt::WindowStaysOnTopHint));
    // Turning one behaviour off keeps the others.
    EXPECT_TRUE(window_.flags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(NativeWindowOffscreen, OwnerWindowsAreTransientParentsWithoutCycles) {
    QWindow owner_window;
    NativeWindow owner = detail::make_native_window(owner_window);
    ASSERT_TRUE(native_.set_owner(&owner).has_value());
    EXPECT_EQ(window_.transientParent(), &owner_window);
    EXPECT_TRUE(native_.state().has_owner);

    auto self = native_.set_owner(&native_);
    ASSERT_FALSE(self.has_value());
    // window_ already has owner_window as its owner, so this would close a loop of two. The
    // refusal must also leave owner_window without a parent.
    auto cycle = owner.set_owner(&native_);
    ASSERT_FALSE(cycle.has_value());
    EXPECT_EQ(owner_window.transientParent(), nullptr);

    // A null owner is a valid request that removes the current one.
    ASSERT_TRUE(native_.set_owner(nullptr).has_value());
    EXPECT_EQ(window_.transientParent(), nullptr);
}

TEST_F(NativeWindowOffscreen, PlacesInPhysicalPixelsAndRefusesOpacityWithoutX11) {
    ASSERT_TRUE(native_.set_physical_bounds({40, 50, 320, 240}).has_value());
    EXPECT_EQ(native_.physical_bounds(), (PhysicalBounds{40, 50, 320, 240}));
    // Both sides must be positive. The check after the two refusals shows that a rejected
    // rectangle leaves the earlier one in place.
    EXPECT_FALSE(native_.set_physical_bounds({0, 0, 0, 10}).has_value());
    EXPECT_FALSE(native_.set_physical_bounds({0, 0, 10, -1}).has_value());
    EXPECT_EQ(native_.physical_bounds(), (PhysicalBounds{40, 50, 320, 240}));

    // Nothing composites an offscreen window: opacity says it cannot apply and changes nothing.
    auto opacity = native_.set_opacity(0.5f);
    ASSERT_FALSE(opacity.has_value());
    EXPECT_NE(opacity.error().find("needs X11"), std::string::npos) << opacity.error();
    EXPECT_FLOAT_EQ(native_.state().opacity, 1.0f);
    EXPECT_FALSE(native_.set_opacity(std::nanf("")).has_value());
}

TEST_F(NativeWindowOffscreen, ManualMoveFollowsThePointer) {
    // Without a window manager a system move falls back to our pointer-following move.
    ASSERT_TRUE(native_.begin_manual_move({500, 500}).has_value());
    EXPECT_TRUE(native_.is_manual_drag_active());
    native_.update_manual_move({530, 490});
    // The pointer went from (500, 500) by +30 and -10, so the window goes from (100, 120) to (130,
    // 110).
    EXPECT_EQ(window_.position(), QPoint(130, 110));
    native_.update_manual_move({400, 600});
    // Offsets count from where the drag began, not from the previous update: -100 and +100 applied
    // to (100, 120) give (0, 220).
    EXPECT_EQ(window_.position(), QPoint(0, 220));
    native_.end_manual_move();
    EXPECT_FALSE(native_.is_manual_drag_active());
    native_.update_manual_move({900, 900});  // ignored after the end
    EXPECT_EQ(window_.position(), QPoint(0, 220));

    auto mode = native_.start_system_move();
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(*mode, DragMode::Manual);
    // The fallback leaves a manual drag running, which has to be ended explicitly.
    native_.end_manual_move();
}

TEST_F(NativeWindowOffscreen, ManualResizeKeepsTheOppositeEdgeAndMinimumSize) {
    window_.setMinimumSize(QSize(100, 80));
    ASSERT_TRUE(native_.begin_manual_resize(ResizeEdge::BottomRight, {400, 320}).has_value());
    native_.update_manual_move({450, 340});
    // The pointer moved by +50 and +20, and the bottom right corner follows it: 300 x 200 grows to
    // 350 x 220 while the top left stays put.
    EXPECT_EQ(window_.geometry(), QRect(100, 120, 350, 220));
    native_.end_manual_move();

    ASSERT_TRUE(native_.begin_manual_resize(ResizeEdge::TopLeft, {100, 120}).has_value());
    native_.update_manual_move({130, 100});
    // This drag starts from the result of the first, whose right and bottom edges lie at 450 and
    // 340. Those stay fixed while the top left moves by +30 and -20, so the size becomes 450 - 130
    // by 340 - 100.
    EXPECT_EQ(window_.geometry(), QRect(130, 100, 320, 240));
    native_.update_manual_move({1000, 1000});  // clamped to the minimum size
    // The limit applies to the size and the position is derived from it: 450 - 100 = 350 and 340 -
    // 80 = 260. Clamping the size alone would push the fixed corner away.
    EXPECT_EQ(window_.geometry(), QRect(350, 260, 100, 80));
    native_.end_manual_move();

    auto mode = native_.start_system_resize(ResizeEdge::Right);
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(*mode, DragMode::Manual);
    native_.end_manual_move();
}

TEST(NativeWindowManualDrag, TheWindowsOwnPointerEventsDriveItUntilTheLeftRelease) {
    // Counts what reaches the window past the drag.
    struct CountingWindow : QWindow {
        int moves = 0;
        int releases = 0;
        bool event(QEvent* e) override {
            // Adding the comparison counts one per matching event. Events consumed by the drag do
            // not get this far, so the counters show what was let through.
            moves += e->type() == QEvent::MouseMove;
            releases += e->type() == QEvent::MouseButtonRelease;
            return QWindow::event(e);
        }
    } window;
    window.setGeometry(100, 120, 300, 200);
    NativeWindow native = detail::make_native_window(window);
    const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        // The local position is worked out from the window's place at the moment of sending,
        // because an earlier move may have shifted it. sendEvent delivers before it returns, so
        // the checks can follow directly.
        QMouseEvent event(type, global - QPointF(window.position()), global, button, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    };

    ASSERT_TRUE(native.begin_manual_move({500, 500}).has_value());
    send(QEvent::MouseMove, {520, 530}, Qt::NoButton, Qt::LeftButton);
    // The global pointer moved by +20 and +30 from the start, applied to (100, 120).
    EXPECT_EQ(window.position(), QPoint(120, 150));
    // A right release is part of the drag; the left one ends it and reaches the window.
    send(QEvent::MouseButtonRelease, {520, 530}, Qt::RightButton, Qt::LeftButton);
    // The left button is still held in the event's button state, so the drag goes on.
    EXPECT_TRUE(native.is_manual_drag_active());
    send(QEvent::MouseButtonRelease, {520, 530}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(native.is_manual_drag_active());
    EXPECT_EQ(window.moves, 0);
    // Two releases were sent; only the left one was passed on.
    EXPECT_EQ(window.releases, 1);

    // Afterwards moves are the window's again and leave it where it is.
    send(QEvent::MouseMove, {700, 700}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.position(), QPoint(120, 150));
    EXPECT_EQ(window.moves, 1);
}

TEST_F(NativeWindowOffscreen, XOnlyBehavioursSayTheyNeedX11) {
    // The callback's body does not matter, since registration itself has to fail.
    auto filter = native_.add_native_event_filter([](std::string_view, void*) { return false; });
    ASSERT_FALSE(filter.has_value());
    EXPECT_NE(filter.error().find("needs X11"), std::string::npos) << filter.error();
}

TEST_F(NativeWindowOffscreen, ShowsHidesAndRefusesToActivateHiddenOrNoActivateWindows) {
    EXPECT_FALSE(native_.request_activation().has_value());  // hidden
    // The offscreen platform activates whatever it shows: showing without activation says so
    // instead of pretending.
    EXPECT_FALSE(native_.can_show_without_activation());
    auto quiet_show = native_.show_without_activation();
    ASSERT_FALSE(quiet_show.has_value());
    EXPECT_NE(quiet_show.error().find("needs X11"), std::string::npos);
    // The refused call must not have shown the window as a side effect.
    EXPECT_FALSE(native_.state().visible);
    EXPECT_FALSE(native_.raise_without_activation().has_value());
    // Shown through the QWindow itself, so the handle has to report the window's real visibility
    // and not just its own calls.
    window_.show();
    EXPECT_TRUE(native_.state().visible);
    ASSERT_TRUE(native_.set_no_activate(true).has_value());
    // The window is visible now, so only the no-activate setting can cause this refusal; clearing
    // it makes the same request succeed.
    EXPECT_FALSE(native_.request_activation().has_value());
    ASSERT_TRUE(native_.set_no_activate(false).has_value());
    EXPECT_TRUE(native_.request_activation().has_value());
    ASSERT_TRUE(native_.hide().has_value());
    EXPECT_FALSE(native_.state().visible);
}

}  // namespace
}  // namespace qm::uikit
