#include "core/input/hide_policy/hide_policy.h"

#include <optional>
#include <utility>

#include "core/util/time.h"

namespace qm {

namespace {

// One row of the rule table. `latch` none keeps the snapshot's latch.
struct Rule {
    std::string_view code;
    HideAction action = HideAction::None;
    FakeFocusChange fake_focus = FakeFocusChange::Keep;
    std::optional<bool> latch;
    std::string_view rationale;
};

constexpr std::string_view kPinnedRationale = "置顶：Hide / EdgeHide 不自动隐藏。";
constexpr std::string_view kEdgeTuckOutsideRationale = "点窗外：先贴边收起。";

std::string_view result_code(const HidePolicyVerdict& verdict) {
    if (verdict.key != KeyDisposition::None) {
        return "result-key";
    }
    switch (verdict.action) {
        case HideAction::Hide:
            return "result-hide";
        case HideAction::Collapse:
            return "result-collapse";
        case HideAction::Expand:
            return "result-expand";
        case HideAction::Edge:
            return "result-edge";
        case HideAction::None:
            break;
    }
    switch (verdict.fake_focus_change) {
        case FakeFocusChange::Set:
            return "result-ff-set";
        case FakeFocusChange::Clear:
            return "result-ff-clear";
        case FakeFocusChange::Keep:
            break;
    }
    return "result-none";
}

// Builds the verdict of one evaluation: the steps go into the trace as they are passed, the
// deciding rule closes it.
class Evaluation {
public:
    Evaluation(HidePolicyTrigger trigger, const HidePolicySnapshot& snapshot)
        : snapshot_(snapshot) {
        verdict_.trace.emplace_back("start");
        verdict_.trace.emplace_back(hide_policy_trigger_name(trigger));
    }

    void step(std::string_view name) { verdict_.trace.emplace_back(name); }

    HidePolicyVerdict decide(const Rule& rule, KeyDisposition key = KeyDisposition::None) {
        verdict_.action = rule.action;
        verdict_.fake_focus_change = rule.fake_focus;
        verdict_.key = key;
        verdict_.ignore_expand_latch = rule.latch.value_or(snapshot_.ignore_expand_latch);
        verdict_.rationale = std::string(rule.rationale);
        verdict_.trace.emplace_back(rule.code);
        verdict_.trace.emplace_back(result_code(verdict_));
        return std::move(verdict_);
    }

private:
    const HidePolicySnapshot& snapshot_;
    HidePolicyVerdict verdict_;
};

// The conditions the rows test, derived from the snapshot first.
struct Derived {
    bool engaged = false;
    bool hide_held = false;
    bool fold_blocked = false;
    bool edge_held = false;
    bool deactivate_keep = false;
    bool tuck_on_foreground = false;
};

Derived derive(const HidePolicySnapshot& s, std::int64_t now_ms) {
    const bool expand_grace = now_ms < s.expand_grace_until;
    const bool deactivate_grace = now_ms < s.deactivate_grace_until;
    return Derived{
        .engaged = s.fake_focus || (s.pointer_inside && !s.pinned),
        .hide_held = s.fake_focus || s.pinned || s.pointer_inside || s.modal_open ||
                     s.layout_busy || expand_grace,
        .fold_blocked = s.pinned || s.layout_busy || s.collapsed || expand_grace,
        .edge_held = s.fake_focus || s.move_active || expand_grace || s.pointer_inside ||
                     s.layout_busy || (s.window_active && !s.no_focus_session),
        .deactivate_keep = !s.shown_without_focus || s.overlay_open || deactivate_grace ||
                           (!s.no_focus_session && s.window_active),
        .tuck_on_foreground = s.visible && !s.pinned && !s.move_active && !s.modal_open &&
                              !s.foreground_is_host,
    };
}

HidePolicyVerdict evaluate_key(Evaluation& e, const HidePolicySnapshot& s, const Derived& d) {
    const auto pass = [&](std::string_view code, std::string_view rationale) {
        return e.decide(Rule{code, HideAction::None, FakeFocusChange::Keep, false, rationale},
                        KeyDisposition::Pass);
    };
    if (d.engaged && s.no_focus_session && s.visible && s.webview_ready &&
        !s.key_in_host_dialog && !s.foreground_left_target && !s.key_deferred_to_editor &&
        !s.key_modifier_held) {
        e.step("key-engaged");
    }
    if (!s.no_focus_session || !s.visible) {
        return pass("key-pass-session", "无焦点会话未开或窗口不可见：键交给前台。");
    }
    if (s.key_in_host_dialog) {
        return pass("key-pass-dialog", "宿主自有对话框：不吞键。");
    }
    if (s.foreground_left_target) {
        return pass("key-pass-foreground",
                    "前台已不是接管时的目标窗口（也不属于宿主）：键交给新前台。");
    }
    if (s.key_deferred_to_editor) {
        return pass("key-pass-defer", "宿主可编辑框已接管：低级钩放行。");
    }
    if (s.key_modifier_held) {
        return pass("key-pass-mod", "Ctrl / Alt / Win 按下：放行给系统或其它程序。");
    }
    if (!s.webview_ready) {
        return pass("key-pass-ready", "WebView 未就绪：不吞键。");
    }
    if (!d.engaged) {
        return pass("key-not-engaged",
                    "无假焦点，且指针不在宿主或窗口已置顶（置顶悬停不接管）：不截获按键。");
    }
    if (s.key_is_digit) {
        return e.decide(Rule{"key-digit", HideAction::None, FakeFocusChange::Keep, false,
                             "已参与：吞数字键并路由到列表粘贴。"},
                        KeyDisposition::Digit);
    }
    if (s.key_is_escape) {
        return e.decide(Rule{"key-esc", HideAction::Hide, FakeFocusChange::Clear, false,
                             "已参与：Esc 整窗隐藏。"},
                        KeyDisposition::Esc);
    }
    if (s.key_is_navigation) {
        return e.decide(Rule{"key-nav", HideAction::None, FakeFocusChange::Keep, false,
                             "已参与：吞方向键 / Enter / Tab 等到前端。"},
                        KeyDisposition::Nav);
    }
    return pass("key-pass", "已参与但不是导航 / 数字 / Esc：放行。");
}

// The two EdgeHide rows of an outside click, also taken by a foreground change that tucks.
HidePolicyVerdict edge_after_outside(Evaluation& e, const HidePolicySnapshot& s) {
    e.step("mode-edge");
    if (!s.edge_dockable || s.edge_tuck_failed) {
        return e.decide(Rule{"edge-hide-fallback", HideAction::Hide, FakeFocusChange::Clear,
                             std::nullopt, "点窗外贴边失败或仍完全可见：回退普通隐藏。"});
    }
    return e.decide(Rule{"edge-tuck", HideAction::Edge, FakeFocusChange::Clear, std::nullopt,
                         kEdgeTuckOutsideRationale});
}

HidePolicyVerdict evaluate_outside(Evaluation& e, const HidePolicySnapshot& s) {
    e.step("outside-click");
    if (s.pointer_inside) {
        return e.decide(Rule{"pointer-inside", HideAction::None, FakeFocusChange::Set,
                             std::nullopt, "点在宿主树上：置假焦点，不消失。"});
    }
    if (s.pinned) {
        return e.decide(Rule{"pinned", HideAction::None, FakeFocusChange::Clear, std::nullopt,
                             "置顶：点窗外不消失，但释放键盘接管（清假焦点）。"});
    }
    switch (s.mode) {
        case DismissBehavior::EdgeHide:
            return edge_after_outside(e, s);
        case DismissBehavior::Fold:
            e.step("mode-fold");
            if (s.collapsed) {
                return e.decide(Rule{"fold-outside-none", HideAction::None,
                                     FakeFocusChange::Clear, std::nullopt,
                                     "点窗外但已经是标题栏：不再收。"});
            }
            return e.decide(
                Rule{"fold-collapse", HideAction::Collapse, FakeFocusChange::Clear, true,
                     "点窗外：强制收到标题栏（绕过展开宽限），并忽略贴边回弹。"});
        case DismissBehavior::Hide:
            break;
    }
    e.step("mode-hide");
    return e.decide(Rule{"hide-hide", HideAction::Hide, FakeFocusChange::Clear, std::nullopt,
                         "点窗外：普通隐藏整窗。"});
}

HidePolicyVerdict evaluate_foreground(Evaluation& e, const HidePolicySnapshot& s,
                                      const Derived& d) {
    e.step("foreground");
    const bool edge = s.mode == DismissBehavior::EdgeHide;
    if (s.fake_focus && s.foreground_left_target &&
        !(edge && d.tuck_on_foreground && !s.pointer_inside)) {
        return e.decide(Rule{"foreground-left-target", HideAction::None, FakeFocusChange::Clear,
                             std::nullopt,
                             "前台切到与宿主无关、也不是接管目标的窗口：释放键盘接管（清假焦点），"
                             "窗口按模式处理。"});
    }
    if (!edge) {
        return e.decide(Rule{"foreground-not-edge", HideAction::None, FakeFocusChange::Keep,
                             std::nullopt, "前台变化只驱动贴边隐藏。"});
    }
    if (s.pointer_inside && !s.foreground_left_target) {
        return e.decide(Rule{"foreground-pointer-inside", HideAction::None, FakeFocusChange::Set,
                             std::nullopt,
                             "点在宿主上引起的前台变化（含 WebView 抢前台）：置假焦点，不贴边。"});
    }
    if (d.tuck_on_foreground) {
        return edge_after_outside(e, s);
    }
    return e.decide(Rule{"foreground-keep", HideAction::None, FakeFocusChange::Keep, std::nullopt,
                         "前台仍属宿主相关窗口，或置顶 / 弹层 / 拖动挡住贴边。"});
}

HidePolicyVerdict evaluate_poll(Evaluation& e, const HidePolicySnapshot& s, const Derived& d) {
    const auto keep = [&](std::string_view code, std::optional<bool> latch,
                          std::string_view rationale) {
        return e.decide(Rule{code, HideAction::None, FakeFocusChange::Keep, latch, rationale});
    };
    switch (s.mode) {
        case DismissBehavior::EdgeHide:
            e.step("mode-edge");
            if (s.pinned) {
                return keep("pinned", std::nullopt, kPinnedRationale);
            }
            if (d.edge_held) {
                return keep("edge-keep", std::nullopt,
                            "贴边：假焦点 / 指针 / 布局忙 / 宽限 / 仍激活 → 保持展开。");
            }
            if (s.edge_dockable) {
                return e.decide(Rule{"edge-tuck", HideAction::Edge, FakeFocusChange::Keep,
                                     std::nullopt, "贴边：无假焦点且指针离开，收向屏幕边。"});
            }
            return keep("edge-no-tuck", std::nullopt,
                        "贴边轮询：窗口不在可贴边位置，不整窗藏（避免拖进屏内像消失）。");
        case DismissBehavior::Fold:
            e.step("mode-fold");
            if (s.pointer_inside && s.ignore_expand_latch) {
                return keep("fold-ignore", true,
                            "折叠后指针仍落在标题栏热区：先忽略展开，等指针离开一次。");
            }
            if (s.pointer_inside && s.collapsed) {
                return e.decide(Rule{"fold-expand", HideAction::Expand, FakeFocusChange::Keep,
                                     false, "已折叠且指针在标题栏热区：展开。"});
            }
            if (s.pointer_inside) {
                return keep("fold-none", false, "已展开且指针仍在窗内：保持。");
            }
            if (d.fold_blocked) {
                return keep("fold-pointer-out-block", false,
                            "指针在外，但置顶 / 已折叠 / 布局忙 / 展开宽限挡住收起。假焦点不挡 "
                            "Fold。");
            }
            return e.decide(
                Rule{"fold-collapse", HideAction::Collapse, FakeFocusChange::Keep, true,
                     "指针离开展开窗：收到标题栏，并忽略下一次贴边展开直到指针真正离开。"});
        case DismissBehavior::Hide:
            break;
    }
    e.step("mode-hide");
    if (s.pinned) {
        return keep("pinned", std::nullopt, kPinnedRationale);
    }
    if (d.hide_held) {
        return keep("hide-engaged", std::nullopt,
                    "Hide 仍参与：指针 / 假焦点 / 置顶 / 弹层 / 宽限 任一成立则不藏。");
    }
    return e.decide(Rule{"hide-hide", HideAction::Hide, FakeFocusChange::Clear, std::nullopt,
                         "Hide 已脱离：整窗隐藏并清假焦点。"});
}

}  // namespace

std::string_view hide_policy_trigger_name(HidePolicyTrigger trigger) {
    switch (trigger) {
        case HidePolicyTrigger::Poll:
            return "trigger-poll";
        case HidePolicyTrigger::Pointer:
            return "trigger-pointer";
        case HidePolicyTrigger::Outside:
            return "trigger-outside";
        case HidePolicyTrigger::Foreground:
            return "trigger-foreground";
        case HidePolicyTrigger::Deactivated:
            return "trigger-deactivated";
        case HidePolicyTrigger::User:
            return "trigger-user";
        case HidePolicyTrigger::Shown:
            return "trigger-shown";
        case HidePolicyTrigger::Hidden:
            return "trigger-hidden";
        case HidePolicyTrigger::Key:
            return "trigger-key";
    }
    return "trigger-unknown";
}

std::string_view HidePolicyVerdict::rule_code() const {
    return trace.size() < 2 ? std::string_view() : std::string_view(trace[trace.size() - 2]);
}

HidePolicyVerdict evaluate_hide_policy(HidePolicyTrigger trigger,
                                       const HidePolicySnapshot& snapshot, std::int64_t now_ms) {
    const Derived derived = derive(snapshot, now_ms);
    Evaluation e(trigger, snapshot);
    switch (trigger) {
        case HidePolicyTrigger::Deactivated:
            if (derived.deactivate_keep) {
                return e.decide(Rule{"deactivated-keep", HideAction::None, FakeFocusChange::Keep,
                                     std::nullopt,
                                     "失活：宽限 / 浮层 / 未开无焦点 → 保持假焦点。"});
            }
            return e.decide(Rule{"deactivated-clear", HideAction::None, FakeFocusChange::Clear,
                                 std::nullopt, "失活：清假焦点，避免继续吞掉其它窗口的键。"});
        case HidePolicyTrigger::User:
            return e.decide(Rule{"user-dismiss", HideAction::Hide, FakeFocusChange::Clear,
                                 std::nullopt, "标题栏关闭 / 显式隐藏：置顶也整窗隐藏。"});
        case HidePolicyTrigger::Shown:
            if (!snapshot.shown_without_focus) {
                return e.decide(Rule{"shown-activate", HideAction::None, FakeFocusChange::Clear,
                                     std::nullopt,
                                     "显示且普通激活：不置假焦点，窗口走系统焦点。"});
            }
            return e.decide(Rule{"shown-nofocus", HideAction::None, FakeFocusChange::Set,
                                 std::nullopt, "显示且无焦点：置假焦点，键盘钩接管数字键。"});
        case HidePolicyTrigger::Hidden:
            return e.decide(Rule{"hidden", HideAction::None, FakeFocusChange::Clear, false,
                                 "窗口已隐藏：清假焦点并停钩。"});
        case HidePolicyTrigger::Key:
            return evaluate_key(e, snapshot, derived);
        case HidePolicyTrigger::Poll:
        case HidePolicyTrigger::Pointer:
        case HidePolicyTrigger::Outside:
        case HidePolicyTrigger::Foreground:
            break;
    }
    if (!snapshot.visible) {
        return e.decide(Rule{"not-visible", HideAction::None, FakeFocusChange::Keep, std::nullopt,
                             "不可见：不自动消失。"});
    }
    if (snapshot.move_active) {
        return e.decide(Rule{"move-active", HideAction::None, FakeFocusChange::Keep, std::nullopt,
                             "标题栏拖动 / 系统改尺寸：不自动消失。"});
    }
    if (snapshot.modal_open) {
        return e.decide(Rule{"spa-modal", HideAction::None, FakeFocusChange::Keep, std::nullopt,
                             "SPA 弹层打开：不自动消失。"});
    }
    if (trigger == HidePolicyTrigger::Outside) {
        return evaluate_outside(e, snapshot);
    }
    if (trigger == HidePolicyTrigger::Foreground) {
        return evaluate_foreground(e, snapshot, derived);
    }
    return evaluate_poll(e, snapshot, derived);
}

HidePolicyVerdict evaluate_hide_policy_now(HidePolicyTrigger trigger,
                                           const HidePolicySnapshot& snapshot) {
    return evaluate_hide_policy(trigger, snapshot, unix_millis(now_utc()));
}

}  // namespace qm
