#include "core/input/hide_policy/hide_policy.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace qm {
namespace {

using Trigger = HidePolicyTrigger;
using Mode = DismissBehavior;
using FF = FakeFocusChange;
using Key = KeyDisposition;

constexpr std::int64_t kNow = 1'700'000'000'000;

// The history window shown without focus with an open no-focus session and a ready page; the
// pointer elsewhere, no fake focus.
HidePolicySnapshot shown_window(Mode mode) {
    HidePolicySnapshot s;
    s.mode = mode;
    s.visible = true;
    s.no_focus_session = true;
    s.shown_without_focus = true;
    s.webview_ready = true;
    return s;
}

struct Case {
    std::string_view name;
    Trigger trigger;
    Mode mode;
    std::function<void(HidePolicySnapshot&)> setup;
    // Expected: the steps between the trigger name and the rule code, the rule code, the result
    // code, then the verdict's fields.
    std::vector<std::string> steps;
    std::string_view code;
    std::string_view result;
    HideAction action;
    FF fake_focus;
    Key key;
    bool latch;
};

void check(const Case& c) {
    SCOPED_TRACE(std::string(c.name));
    HidePolicySnapshot snapshot = shown_window(c.mode);
    if (c.setup) {
        c.setup(snapshot);
    }
    const HidePolicyVerdict verdict = evaluate_hide_policy(c.trigger, snapshot, kNow);

    std::vector<std::string> trace = {"start", std::string(hide_policy_trigger_name(c.trigger))};
    trace.insert(trace.end(), c.steps.begin(), c.steps.end());
    trace.emplace_back(c.code);
    trace.emplace_back(c.result);
    EXPECT_EQ(verdict.trace, trace);
    EXPECT_EQ(verdict.rule_code(), c.code);
    EXPECT_EQ(verdict.action, c.action);
    EXPECT_EQ(verdict.fake_focus_change, c.fake_focus);
    EXPECT_EQ(verdict.key, c.key);
    EXPECT_EQ(verdict.ignore_expand_latch, c.latch);
    EXPECT_FALSE(verdict.rationale.empty());
}

const auto latch_set = [](HidePolicySnapshot& s) { s.ignore_expand_latch = true; };

TEST(HidePolicy, DeactivatedUserShownAndHiddenRows) {
    const std::vector<Case> cases = {
        {"activated normally keeps",
         Trigger::Deactivated,
         Mode::Hide,
         [](HidePolicySnapshot& s) { s.shown_without_focus = false; },
         {},
         "deactivated-keep",
         "result-none",
         HideAction::None,
         FF::Keep,
         Key::None,
         false},
        {"deactivation grace keeps",
         Trigger::Deactivated,
         Mode::Hide,
         [](HidePolicySnapshot& s) { s.deactivate_grace_until = kNow + 1; },
         {},
         "deactivated-keep",
         "result-none",
         HideAction::None,
         FF::Keep,
         Key::None,
         false},
        {"floating layer keeps",
         Trigger::Deactivated,
         Mode::Hide,
         [](HidePolicySnapshot& s) { s.overlay_open = true; },
         {},
         "deactivated-keep",
         "result-none",
         HideAction::None,
         FF::Keep,
         Key::None,
         false},
        {"active without a session keeps",
         Trigger::Deactivated,
         Mode::Hide,
         [](HidePolicySnapshot& s) {
             s.no_focus_session = false;
             s.window_active = true;
         },
         {},
         "deactivated-keep",
         "result-none",
         HideAction::None,
         FF::Keep,
         Key::None,
         false},
        {"grace that ends now clears",
         Trigger::Deactivated,
         Mode::Hide,
         [](HidePolicySnapshot& s) {
             s.deactivate_grace_until = kNow;
             s.ignore_expand_latch = true;
         },
         {},
         "deactivated-clear",
         "result-ff-clear",
         HideAction::None,
         FF::Clear,
         Key::None,
         true},
        {"user hides a pinned window",
         Trigger::User,
         Mode::EdgeHide,
         [](HidePolicySnapshot& s) {
             s.pinned = true;
             s.ignore_expand_latch = true;
         },
         {},
         "user-dismiss",
         "result-hide",
         HideAction::Hide,
         FF::Clear,
         Key::None,
         true},
        {"shown activated",
         Trigger::Shown,
         Mode::Fold,
         [](HidePolicySnapshot& s) { s.shown_without_focus = false; },
         {},
         "shown-activate",
         "result-ff-clear",
         HideAction::None,
         FF::Clear,
         Key::None,
         false},
        {"shown without focus",
         Trigger::Shown,
         Mode::Fold,
         latch_set,
         {},
         "shown-nofocus",
         "result-ff-set",
         HideAction::None,
         FF::Set,
         Key::None,
         true},
        {"hidden drops the latch",
         Trigger::Hidden,
         Mode::Fold,
         latch_set,
         {},
         "hidden",
         "result-ff-clear",
         HideAction::None,
         FF::Clear,
         Key::None,
         false},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(HidePolicy, KeyRowsPassBeforeEngagingAndAlwaysDropTheLatch) {
    // Every case starts from an engaged window (fake focus) with the latch set: a key verdict
    // always returns it false.
    const auto engaged = [](std::function<void(HidePolicySnapshot&)> more) {
        return [more](HidePolicySnapshot& s) {
            s.fake_focus = true;
            s.ignore_expand_latch = true;
            if (more) {
                more(s);
            }
        };
    };
    const std::vector<std::string> kEngaged = {"key-engaged"};
    const std::vector<Case> cases = {
        {"no session",
         Trigger::Key,
         Mode::Hide,
         engaged([](HidePolicySnapshot& s) { s.no_focus_session = false; }),
         {},
         "key-pass-session",
         "result-key",
         HideAction::None,
         FF::Keep,
         Key::Pass,
         false},
        {"hidden window",
         Trigger::Key,
         Mode::Hide,
         engaged([](HidePolicySnapshot& s) {
             s.visible = false;
             s.key_is_digit = true;
         }),
         {},
         "key-pass-session",
         "result-key",
         HideAction::None,
         FF::Keep,
         Key::Pass,
         false},
        {"host dialog",
         Trigger::Key,
         Mode::Hide,
         engaged([](HidePolicySnapshot& s) {
             s.key_in_host_dialog = true;
             s.key_is_escape = true;
         }),
         {},
         "key-pass-dialog",
         "result-key",
         HideAction::None,
         FF::Keep,
         Key::Pass,
         false},
        {"foreground left the target",
         Trigger::Key,
         Mode::Hide,
         engaged([](HidePolicySnapshot& s) {
             s.foreground_left_target = true;
             s.key_is_digit = true;
         }),
         {},
         "key-pass-foreground",
         "result-key",
         HideAction::None,
         FF::Keep,
         Key::Pass,
         false},
        {"editor took the keyboard",
         Trigger::Key,
         Mode::Hide,
         engaged([](HidePolicySnapshot& s) {
             s.key_deferred_to_editor = true;
             s.key_is_navigation = true;
         }),
         {},
         "key-pass-defer",
         "result-key",
         HideAction::None,
         FF::Keep,
         Key::Pass,
         false},
        {"escape with a modifier",
         Trigger::Key,
         Mode::Hide,
         engaged([](HidePolicySnapshot& s) {
             s.key_modifier_held = true;
             s.key_is_escape = true;
         }),
         {},
         "key-pass-mod",
         "result-key",
         HideAction::None,
         FF::Keep,
         Key::Pass,
         false},
        {"page not ready",
         Trigger::Key,
         Mode::Hide,
         engaged([](HidePolicySnapshot& s) {
             s.webview_ready = false;
             s.key_is_digit = true;
         }),
         {},
         "key-pass-ready",
         "result-key",
         HideAction::None,
         FF::Keep,
         Key::Pass,
         false},
        {"pinned hover does not engage",
         Trigger::Key,
         Mode::Hide,
         [](HidePolicySnapshot& s) {
             s.pinned = true;
             s.pointer_inside = true;
             s.key_is_digit = true;
         },
         {},
         "key-not-engaged",
         "result-key",
         HideAction::None,
         FF::Keep,
         Key::Pass,
         false},
        {"pointer on an unpinned window engages", Trigger::Key, Mode::Hide,
         [](HidePolicySnapshot& s) {
             s.pointer_inside = true;
             s.key_is_digit = true;
         },
         kEngaged, "key-digit", "result-key", HideAction::None, FF::Keep, Key::Digit, false},
        {"digit", Trigger::Key, Mode::Fold,
         engaged([](HidePolicySnapshot& s) { s.key_is_digit = true; }), kEngaged, "key-digit",
         "result-key", HideAction::None, FF::Keep, Key::Digit, false},
        {"escape hides", Trigger::Key, Mode::EdgeHide,
         engaged([](HidePolicySnapshot& s) { s.key_is_escape = true; }), kEngaged, "key-esc",
         "result-key", HideAction::Hide, FF::Clear, Key::Esc, false},
        {"navigation", Trigger::Key, Mode::Hide,
         engaged([](HidePolicySnapshot& s) { s.key_is_navigation = true; }), kEngaged, "key-nav",
         "result-key", HideAction::None, FF::Keep, Key::Nav, false},
        {"other key", Trigger::Key, Mode::Hide, engaged(nullptr), kEngaged, "key-pass",
         "result-key", HideAction::None, FF::Keep, Key::Pass, false},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(HidePolicy, GuardsStopEveryAutomaticTrigger) {
    for (const Trigger trigger :
         {Trigger::Poll, Trigger::Pointer, Trigger::Outside, Trigger::Foreground}) {
        const std::vector<Case> cases = {
            {"not visible",
             trigger,
             Mode::Hide,
             [](HidePolicySnapshot& s) {
                 s.visible = false;
                 s.ignore_expand_latch = true;
             },
             {},
             "not-visible",
             "result-none",
             HideAction::None,
             FF::Keep,
             Key::None,
             true},
            {"moving",
             trigger,
             Mode::Fold,
             [](HidePolicySnapshot& s) { s.move_active = true; },
             {},
             "move-active",
             "result-none",
             HideAction::None,
             FF::Keep,
             Key::None,
             false},
            {"modal",
             trigger,
             Mode::EdgeHide,
             [](HidePolicySnapshot& s) {
                 s.modal_open = true;
                 s.fake_focus = true;
                 s.foreground_left_target = true;
             },
             {},
             "spa-modal",
             "result-none",
             HideAction::None,
             FF::Keep,
             Key::None,
             false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(hide_policy_trigger_name(trigger)));
            check(c);
        }
    }
}

TEST(HidePolicy, OutsideClickRows) {
    const std::vector<std::string> kClick = {"outside-click"};
    const std::vector<std::string> kEdge = {"outside-click", "mode-edge"};
    const std::vector<std::string> kFold = {"outside-click", "mode-fold"};
    const std::vector<Case> cases = {
        {"press on the host tree", Trigger::Outside, Mode::Hide,
         [](HidePolicySnapshot& s) { s.pointer_inside = true; }, kClick, "pointer-inside",
         "result-ff-set", HideAction::None, FF::Set, Key::None, false},
        {"pinned stays but lets the keyboard go", Trigger::Outside, Mode::Hide,
         [](HidePolicySnapshot& s) {
             s.pinned = true;
             s.fake_focus = true;
         },
         kClick, "pinned", "result-ff-clear", HideAction::None, FF::Clear, Key::None, false},
        {"edge mode where it cannot tuck", Trigger::Outside, Mode::EdgeHide, latch_set, kEdge,
         "edge-hide-fallback", "result-hide", HideAction::Hide, FF::Clear, Key::None, true},
        {"edge mode whose last tuck failed", Trigger::Outside, Mode::EdgeHide,
         [](HidePolicySnapshot& s) {
             s.edge_dockable = true;
             s.edge_tuck_failed = true;
         },
         kEdge, "edge-hide-fallback", "result-hide", HideAction::Hide, FF::Clear, Key::None, false},
        {"edge mode tucks", Trigger::Outside, Mode::EdgeHide,
         [](HidePolicySnapshot& s) { s.edge_dockable = true; }, kEdge, "edge-tuck", "result-edge",
         HideAction::Edge, FF::Clear, Key::None, false},
        {"already folded", Trigger::Outside, Mode::Fold,
         [](HidePolicySnapshot& s) { s.collapsed = true; }, kFold, "fold-outside-none",
         "result-ff-clear", HideAction::None, FF::Clear, Key::None, false},
        {"fold ignores the expand grace", Trigger::Outside, Mode::Fold,
         [](HidePolicySnapshot& s) { s.expand_grace_until = kNow + 500; }, kFold, "fold-collapse",
         "result-collapse", HideAction::Collapse, FF::Clear, Key::None, true},
        {"hide mode hides",
         Trigger::Outside,
         Mode::Hide,
         latch_set,
         {"outside-click", "mode-hide"},
         "hide-hide",
         "result-hide",
         HideAction::Hide,
         FF::Clear,
         Key::None,
         true},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(HidePolicy, ForegroundRows) {
    const std::vector<std::string> kForeground = {"foreground"};
    const std::vector<std::string> kEdge = {"foreground", "mode-edge"};
    const auto left = [](std::function<void(HidePolicySnapshot&)> more) {
        return [more](HidePolicySnapshot& s) {
            s.fake_focus = true;
            s.foreground_left_target = true;
            s.ignore_expand_latch = true;
            if (more) {
                more(s);
            }
        };
    };
    const std::vector<Case> cases = {
        {"hide mode only lets the keyboard go", Trigger::Foreground, Mode::Hide, left(nullptr),
         kForeground, "foreground-left-target", "result-ff-clear", HideAction::None, FF::Clear,
         Key::None, true},
        {"fold mode only lets the keyboard go", Trigger::Foreground, Mode::Fold, left(nullptr),
         kForeground, "foreground-left-target", "result-ff-clear", HideAction::None, FF::Clear,
         Key::None, true},
        {"edge mode tucks instead", Trigger::Foreground, Mode::EdgeHide,
         left([](HidePolicySnapshot& s) { s.edge_dockable = true; }), kEdge, "edge-tuck",
         "result-edge", HideAction::Edge, FF::Clear, Key::None, true},
        {"edge mode falls back to hiding", Trigger::Foreground, Mode::EdgeHide, left(nullptr),
         kEdge, "edge-hide-fallback", "result-hide", HideAction::Hide, FF::Clear, Key::None, true},
        {"pinned edge window lets the keyboard go", Trigger::Foreground, Mode::EdgeHide,
         left([](HidePolicySnapshot& s) { s.pinned = true; }), kForeground,
         "foreground-left-target", "result-ff-clear", HideAction::None, FF::Clear, Key::None, true},
        {"pointer on an edge window lets the keyboard go", Trigger::Foreground, Mode::EdgeHide,
         left([](HidePolicySnapshot& s) { s.pointer_inside = true; }), kForeground,
         "foreground-left-target", "result-ff-clear", HideAction::None, FF::Clear, Key::None, true},
        {"fold mode is not moved", Trigger::Foreground, Mode::Fold, nullptr, kForeground,
         "foreground-not-edge", "result-none", HideAction::None, FF::Keep, Key::None, false},
        {"a press on the host took the front", Trigger::Foreground, Mode::EdgeHide,
         [](HidePolicySnapshot& s) { s.pointer_inside = true; }, kForeground,
         "foreground-pointer-inside", "result-ff-set", HideAction::None, FF::Set, Key::None, false},
        {"host window in front", Trigger::Foreground, Mode::EdgeHide,
         [](HidePolicySnapshot& s) {
             s.foreground_is_host = true;
             s.edge_dockable = true;
         },
         kForeground, "foreground-keep", "result-none", HideAction::None, FF::Keep, Key::None,
         false},
        {"pointer inside but the target left", Trigger::Foreground, Mode::EdgeHide,
         [](HidePolicySnapshot& s) {
             s.pointer_inside = true;
             s.foreground_left_target = true;
             s.edge_dockable = true;
         },
         kEdge, "edge-tuck", "result-edge", HideAction::Edge, FF::Clear, Key::None, false},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(HidePolicy, PollRowsByMode) {
    const std::vector<std::string> kEdge = {"mode-edge"};
    const std::vector<std::string> kFold = {"mode-fold"};
    const std::vector<std::string> kHide = {"mode-hide"};
    const std::vector<Case> cases = {
        {"edge pinned", Trigger::Poll, Mode::EdgeHide,
         [](HidePolicySnapshot& s) {
             s.pinned = true;
             s.edge_dockable = true;
         },
         kEdge, "pinned", "result-none", HideAction::None, FF::Keep, Key::None, false},
        {"edge held by the fake focus", Trigger::Poll, Mode::EdgeHide,
         [](HidePolicySnapshot& s) {
             s.fake_focus = true;
             s.edge_dockable = true;
         },
         kEdge, "edge-keep", "result-none", HideAction::None, FF::Keep, Key::None, false},
        {"edge held by the expand grace", Trigger::Poll, Mode::EdgeHide,
         [](HidePolicySnapshot& s) {
             s.expand_grace_until = kNow + 1;
             s.edge_dockable = true;
         },
         kEdge, "edge-keep", "result-none", HideAction::None, FF::Keep, Key::None, false},
        {"edge held while active outside a session", Trigger::Poll, Mode::EdgeHide,
         [](HidePolicySnapshot& s) {
             s.window_active = true;
             s.no_focus_session = false;
             s.edge_dockable = true;
         },
         kEdge, "edge-keep", "result-none", HideAction::None, FF::Keep, Key::None, false},
        {"edge active inside a session tucks", Trigger::Poll, Mode::EdgeHide,
         [](HidePolicySnapshot& s) {
             s.window_active = true;
             s.edge_dockable = true;
             s.ignore_expand_latch = true;
         },
         kEdge, "edge-tuck", "result-edge", HideAction::Edge, FF::Keep, Key::None, true},
        {"edge not dockable", Trigger::Pointer, Mode::EdgeHide, nullptr, kEdge, "edge-no-tuck",
         "result-none", HideAction::None, FF::Keep, Key::None, false},
        {"fold ignores the expand after a fold", Trigger::Poll, Mode::Fold,
         [](HidePolicySnapshot& s) {
             s.pointer_inside = true;
             s.collapsed = true;
             s.ignore_expand_latch = true;
         },
         kFold, "fold-ignore", "result-none", HideAction::None, FF::Keep, Key::None, true},
        {"fold expands", Trigger::Poll, Mode::Fold,
         [](HidePolicySnapshot& s) {
             s.pointer_inside = true;
             s.collapsed = true;
         },
         kFold, "fold-expand", "result-expand", HideAction::Expand, FF::Keep, Key::None, false},
        {"fold stays open under the pointer", Trigger::Pointer, Mode::Fold,
         [](HidePolicySnapshot& s) { s.pointer_inside = true; }, kFold, "fold-none", "result-none",
         HideAction::None, FF::Keep, Key::None, false},
        {"fold blocked by being folded", Trigger::Poll, Mode::Fold,
         [](HidePolicySnapshot& s) {
             s.collapsed = true;
             s.ignore_expand_latch = true;
         },
         kFold, "fold-pointer-out-block", "result-none", HideAction::None, FF::Keep, Key::None,
         false},
        {"fold blocked by the expand grace", Trigger::Poll, Mode::Fold,
         [](HidePolicySnapshot& s) { s.expand_grace_until = kNow + 500; }, kFold,
         "fold-pointer-out-block", "result-none", HideAction::None, FF::Keep, Key::None, false},
        {"fold blocked by the layout", Trigger::Poll, Mode::Fold,
         [](HidePolicySnapshot& s) { s.layout_busy = true; }, kFold, "fold-pointer-out-block",
         "result-none", HideAction::None, FF::Keep, Key::None, false},
        {"fake focus does not hold a fold", Trigger::Poll, Mode::Fold,
         [](HidePolicySnapshot& s) {
             s.fake_focus = true;
             s.expand_grace_until = kNow;
         },
         kFold, "fold-collapse", "result-collapse", HideAction::Collapse, FF::Keep, Key::None,
         true},
        {"hide pinned", Trigger::Poll, Mode::Hide,
         [](HidePolicySnapshot& s) {
             s.pinned = true;
             s.ignore_expand_latch = true;
         },
         kHide, "pinned", "result-none", HideAction::None, FF::Keep, Key::None, true},
        {"hide held by the fake focus", Trigger::Poll, Mode::Hide,
         [](HidePolicySnapshot& s) { s.fake_focus = true; }, kHide, "hide-engaged", "result-none",
         HideAction::None, FF::Keep, Key::None, false},
        {"hide held by the layout", Trigger::Pointer, Mode::Hide,
         [](HidePolicySnapshot& s) { s.layout_busy = true; }, kHide, "hide-engaged", "result-none",
         HideAction::None, FF::Keep, Key::None, false},
        {"hide held by the expand grace", Trigger::Poll, Mode::Hide,
         [](HidePolicySnapshot& s) { s.expand_grace_until = kNow + 1; }, kHide, "hide-engaged",
         "result-none", HideAction::None, FF::Keep, Key::None, false},
        {"hide after the grace ends", Trigger::Poll, Mode::Hide,
         [](HidePolicySnapshot& s) { s.expand_grace_until = kNow; }, kHide, "hide-hide",
         "result-hide", HideAction::Hide, FF::Clear, Key::None, false},
    };
    for (const Case& c : cases) {
        check(c);
    }
}

TEST(HidePolicy, FoldLatchCarriedFromPollToPoll) {
    // A collapse sets the latch; the pointer still on the folded title bar does not expand it
    // until it has left once.
    HidePolicySnapshot s = shown_window(Mode::Fold);
    const auto poll = [&](bool pointer_inside) {
        s.pointer_inside = pointer_inside;
        const HidePolicyVerdict verdict = evaluate_hide_policy(Trigger::Poll, s, kNow);
        s.ignore_expand_latch = verdict.ignore_expand_latch;
        if (verdict.action == HideAction::Collapse) {
            s.collapsed = true;
        } else if (verdict.action == HideAction::Expand) {
            s.collapsed = false;
        }
        return std::string(verdict.rule_code());
    };
    EXPECT_EQ(poll(false), "fold-collapse");
    EXPECT_TRUE(s.ignore_expand_latch);
    EXPECT_EQ(poll(true), "fold-ignore");
    EXPECT_EQ(poll(true), "fold-ignore");
    EXPECT_TRUE(s.ignore_expand_latch);
    EXPECT_EQ(poll(false), "fold-pointer-out-block");
    EXPECT_FALSE(s.ignore_expand_latch);
    EXPECT_EQ(poll(true), "fold-expand");
    EXPECT_FALSE(s.collapsed);
}

TEST(HidePolicy, RationalesOfSharedRows) {
    // Rows that share a code across triggers keep their own texts; the foreground tuck reuses
    // the outside click's.
    HidePolicySnapshot edge = shown_window(Mode::EdgeHide);
    edge.edge_dockable = true;
    EXPECT_EQ(evaluate_hide_policy(Trigger::Outside, edge, kNow).rationale, "点窗外：先贴边收起。");
    EXPECT_EQ(evaluate_hide_policy(Trigger::Foreground, edge, kNow).rationale,
              "点窗外：先贴边收起。");
    EXPECT_EQ(evaluate_hide_policy(Trigger::Poll, edge, kNow).rationale,
              "贴边：无假焦点且指针离开，收向屏幕边。");

    HidePolicySnapshot pinned = shown_window(Mode::Hide);
    pinned.pinned = true;
    EXPECT_EQ(evaluate_hide_policy(Trigger::Poll, pinned, kNow).rationale,
              "置顶：Hide / EdgeHide 不自动隐藏。");
    EXPECT_EQ(evaluate_hide_policy(Trigger::Outside, pinned, kNow).rationale,
              "置顶：点窗外不消失，但释放键盘接管（清假焦点）。");

    HidePolicySnapshot fold = shown_window(Mode::Fold);
    fold.collapsed = true;
    EXPECT_EQ(evaluate_hide_policy(Trigger::Poll, fold, kNow).rationale,
              "指针在外，但置顶 / 已折叠 / 布局忙 / 展开宽限挡住收起。假焦点不挡 Fold。");

    HidePolicySnapshot left = shown_window(Mode::Hide);
    left.fake_focus = true;
    left.foreground_left_target = true;
    EXPECT_EQ(
        evaluate_hide_policy(Trigger::Foreground, left, kNow).rationale,
        "前台切到与宿主无关、也不是接管目标的窗口：释放键盘接管（清假焦点），窗口按模式处理。");
}

TEST(HidePolicy, NowFormReadsTheWallClock) {
    // A grace deadline far in the future holds the window; one in the past does not.
    HidePolicySnapshot s = shown_window(Mode::Hide);
    s.expand_grace_until = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(evaluate_hide_policy_now(Trigger::Poll, s).rule_code(), "hide-engaged");
    s.expand_grace_until = 1;
    EXPECT_EQ(evaluate_hide_policy_now(Trigger::Poll, s).rule_code(), "hide-hide");
}

}  // namespace
}  // namespace qm
