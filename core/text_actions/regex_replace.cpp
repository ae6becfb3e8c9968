/*
 * Runs one replace action, described by a JSON object, over a text, either as a plain substring
 * search or through a compiled pattern. For a pattern the option bits and the input's UTF-8 are
 * checked first, then the compiled form is taken from a shared cache or built, and the replacement
 * is split into pieces. The search is then repeated from a moving start until nothing more is
 * found. Right-to-left patterns run over a copy with its characters in reverse order, and their
 * spans are mirrored back before the replacement reads them. One budget bounds time and output
 * size, and exceeding it gives an error, not partial text.
 */
#include "core/text_actions/regex_replace.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text_actions/regex_captures.h"
#include "core/text_actions/regex_character_class.h"
#include "core/text_actions/regex_messages.h"
#include "core/text_actions/regex_pattern.h"
#include "core/text_actions/text_action_types.h"
#include "core/util/utf.h"

namespace qm {

namespace {

constexpr RegexMessage kEcmaScriptCombinationText{
    "ECMAScript 不能与此正则选项组合，已停止替换。",
    "ECMAScript cannot be combined with these regular expression options; nothing was replaced."};
constexpr RegexMessage kNonBacktrackingRightToLeftText{
    "非回溯模式不能与从右向左模式同时使用，已停止替换。",
    "Non-backtracking mode cannot be used with right to left; nothing was replaced."};
constexpr RegexMessage kMatchFailedPrefix{"正则匹配失败，已停止替换：",
                                          "The regular expression failed; nothing was replaced: "};
constexpr RegexMessage kInputNotUtf8Text{
    "输入文本不是有效的 UTF-8，已停止替换。",
    "The input text is not valid UTF-8; nothing was replaced."};
constexpr RegexOptions kEcmaScriptForbidden = 0x474;

// A missing member and one that is not a string both read as empty text, so a wrong type raises no
// error here.
std::string data_text(const Json& data, std::string_view key) {
    const Json* value = first_member(data, key, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A missing or non-boolean member gives false whichever value is wanted, so the caller's phrasing
// sets the default. Asking for true makes a setting off by default, as with EscapePattern;
// negating a question for false makes it on by default, as with EscapeReplaceMent.
bool data_flag_is(const Json& data, std::string_view key, bool wanted) {
    const Json* value = first_member(data, key, key);
    return value != nullptr && value->is_boolean() && value->get<bool>() == wanted;
}

// The low 32 bits of "Options"; 0 when it is missing, not an integer, or 2^63 or more.
RegexOptions option_bits(const Json& data) {
    const Json* value = first_member(data, "Options", "Options");
    if (value == nullptr || !value->is_number_integer()) {
        return 0;
    }
    // The JSON library counts unsigned numbers as integers too, so they are told apart here,
    // before the signed read below.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        return u >= (std::uint64_t{1} << 63) ? 0 : static_cast<RegexOptions>(u);
    }
    // A negative number keeps its two's-complement low bits: -1 becomes 0xFFFFFFFF.
    return static_cast<RegexOptions>(static_cast<std::uint64_t>(value->get<std::int64_t>()));
}

std::string unsupported_option_text(RegexOptions bits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    // The lowest digit comes out first, so each one is put in front: 0x1800 yields 0, 0, 8, 1 and
    // reads "1800". Zero would give no digits at all, but the caller passes at least one set bit.
    for (RegexOptions rest = bits; rest != 0; rest >>= 4) {
        hex.insert(hex.begin(), kDigits[rest & 0xF]);
    }
    return regex_message_with(
        {"当前正则引擎不支持选项 0x", "The regular expression engine does not support option 0x"},
        hex, {"，已停止替换。", "; nothing was replaced."});
}

Expected<void, std::string> check_option_bits(RegexOptions options) {
    if ((options & ~kRegexAcceptedOptions) != 0) {
        // The message names just the refused bits, not the whole option value.
        return std::unexpected(unsupported_option_text(options & ~kRegexAcceptedOptions));
    }
    if ((options & kRegexEcmaScript) != 0 && (options & kEcmaScriptForbidden) != 0) {
        return std::unexpected(kEcmaScriptCombinationText.text());
    }
    if ((options & kRegexNonBacktracking) != 0 && (options & kRegexRightToLeft) != 0) {
        return std::unexpected(kNonBacktrackingRightToLeftText.text());
    }
    return {};
}

// Every occurrence of `pattern` (not empty) replaced; none when the output would be larger than
// `cap` bytes.
std::optional<std::string> replace_plain(std::string_view input, std::string_view pattern,
                                         std::string_view replacement, std::size_t cap) {
    std::string out;
    std::size_t mark = 0;
    std::size_t projected = input.size();  // the output's size with the replacements so far
    // Each search resumes after the previous match in the input, so matches do not overlap and
    // inserted text is not searched again: "aa" is found once in "aaa". An empty pattern would be
    // found at `mark` forever, which is why the caller refuses it.
    for (std::size_t at = input.find(pattern); at != std::string_view::npos;
         at = input.find(pattern, mark)) {
        // A 3-byte pattern replaced by 5 bytes in a 10-byte input gives 12 after the first match.
        // The subtraction cannot go below zero, because the bytes of a match not yet replaced are
        // still counted.
        projected = projected - pattern.size() + replacement.size();
        if (projected > cap) {
            return std::nullopt;
        }
        out.append(input.substr(mark, at - mark));
        out.append(replacement);
        mark = at + pattern.size();
    }
    out.append(input.substr(mark));
    return out;
}

// Characters are written from the back while the bytes inside each keep their order, so "aé"
// becomes "éa" and stays valid UTF-8. The length does not change, which lets a position p in one
// text be read as size - p in the other.
std::string reverse_characters(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t write = text.size();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = decode_utf8_at(text, at).length;
        write -= length;
        std::copy_n(text.data() + at, length, out.data() + write);
        at += length;
    }
    return out;
}

// Compiled patterns, kept across runs: a compiled pattern never changes, so a run that finds
// its pattern here skips the class pass, the translation and the engines' compilation. The
// least recently used entry makes room.
class CompiledPatternCache {
public:
    static constexpr std::size_t kCapacity = 64;

    std::shared_ptr<const CompiledPattern> find(const std::string& key) {
        const std::lock_guard lock(mutex_);
        const auto found = index_.find(key);
        if (found == index_.end()) {
            return nullptr;
        }
        // Splicing moves the node to the front without invalidating iterators, so the one held in
        // the index stays right.
        order_.splice(order_.begin(), order_, found->second);
        // The caller gets shared ownership, so a pattern evicted while a run still uses it lives
        // on until that run lets go.
        return found->second->second;
    }

    void store(const std::string& key, std::shared_ptr<const CompiledPattern> pattern) {
        const std::lock_guard lock(mutex_);
        // Two threads can miss the same key and both compile it. The later one removes the earlier
        // entry here; otherwise the list would hold the key twice while the index pointed to one
        // of the two.
        if (const auto found = index_.find(key); found != index_.end()) {
            order_.erase(found->second);
            index_.erase(found);
        }
        order_.emplace_front(key, std::move(pattern));
        index_.emplace(key, order_.begin());
        if (order_.size() > kCapacity) {
            // The index entry goes first, because its key is read from the list node that the next
            // line destroys.
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

private:
    using Entry = std::pair<std::string, std::shared_ptr<const CompiledPattern>>;
    // Guards the list and the index together; a lookup needs it as well, since it reorders the
    // list.
    std::mutex mutex_;
    std::list<Entry> order_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

CompiledPatternCache& compiled_pattern_cache() {
    // Created on first use, with the language ensuring that concurrent first calls build it once.
    static CompiledPatternCache cache;
    return cache;
}

}  // namespace

Expected<std::shared_ptr<const CompiledPattern>, std::string> compiled_replace_pattern(
    std::string_view pattern, RegexOptions options) {
    // The option bytes come first and have a fixed width, so two different pairs of options and
    // pattern cannot form the same key. The length is passed explicitly because these bytes may
    // include zeros.
    std::string key(reinterpret_cast<const char*>(&options), sizeof options);
    key.append(pattern);
    if (auto found = compiled_pattern_cache().find(key)) {
        return found;
    }
    QM_ASSIGN_OR_RETURN(const std::string classes, translate_character_classes(pattern, options));
    QM_ASSIGN_OR_RETURN(CompiledPattern compiled, compile_replace_pattern(classes, options));
    auto shared = std::make_shared<const CompiledPattern>(std::move(compiled));
    // Only successes get here, so a pattern that fails is compiled again on its next use.
    // Compiling happens outside the cache's lock and does not hold up other runs.
    compiled_pattern_cache().store(key, shared);
    return shared;
}

namespace {

// Per capture slot, the group's bytes in the searched text (slot 0 the match).
using SlotSpans = std::vector<std::optional<EngineSpan>>;

// The searches of one run over one text, whatever the compiled pattern's kind.
class PatternSearch {
public:
    // The object keeps references to the pattern and the budget and a view of the searched text,
    // so all of them must outlive it. `input` is the text in its original order, which differs
    // from `searched` under right-to-left matching.
    PatternSearch(const CompiledPattern& pattern, std::string_view searched, std::string_view input,
                  TextActionBudget& budget)
        : pattern_(pattern), searched_(searched), budget_(budget) {
        // Only the helper that this kind needs is created; next() dereferences it without a check,
        // so the kinds tested here and there must agree.
        if (pattern.kind == CompiledPattern::Kind::Backtracking) {
            searcher_.emplace(*pattern.backtracking);
        } else if (pattern.kind == CompiledPattern::Kind::Directional) {
            store_.emplace(PositionTable::of_text(input, pattern.right_to_left));
        }
    }

    // The next match at or after `from`: true with `spans` filled, false for none.
    Expected<bool, std::string> next(std::size_t from, SlotSpans& spans) {
        // Clearing the slots first keeps a group that takes no part in this match from showing its
        // span from the previous one.
        spans.assign(pattern_.captures.size(), std::nullopt);
        switch (pattern_.kind) {
            case CompiledPattern::Kind::Automaton:
                // This engine is given no budget, so for this kind time is checked between
                // matches, by the tick in replace_with_pattern.
                if (!pattern_.automaton->search(searched_, from, groups_)) {
                    return false;
                }
                spread_engine_groups(spans);
                return true;
            case CompiledPattern::Kind::Backtracking: {
                auto found = searcher_->search(searched_, from, groups_, budget_);
                if (!found) {
                    // When the budget has run out the error text is passed on unchanged; any other
                    // engine failure gets the prefix in front.
                    return std::unexpected(budget_.expired()
                                               ? std::move(found.error())
                                               : kMatchFailedPrefix.text() + found.error());
                }
                if (!*found) {
                    return false;
                }
                spread_engine_groups(spans);
                return true;
            }
            case CompiledPattern::Kind::Directional: {
                QM_ASSIGN_OR_RETURN(auto match, search_directional(pattern_.directional, searched_,
                                                                   from, *store_, budget_));
                if (!match) {
                    return false;
                }
                for (std::size_t slot = 0; slot < match->groups.size() && slot < spans.size();
                     ++slot) {
                    if (const auto& range = match->groups[slot]) {
                        spans[slot] = EngineSpan{range->begin, range->end};
                    }
                }
                // Slot 0 is set last, so the match's own bounds win over whatever the group list
                // held there.
                spans[0] = EngineSpan{match->start, match->end};
                return true;
            }
        }
        return false;
    }

private:
    void spread_engine_groups(SlotSpans& spans) const {
        // With engine_slots {0, 2, 1} the engine's group 1 goes to slot 2 and its group 2 to slot
        // 1. Groups that did not match leave their slot empty.
        for (std::size_t k = 0; k < groups_.size() && k < pattern_.engine_slots.size(); ++k) {
            const std::size_t slot = pattern_.engine_slots[k];
            if (groups_[k] && slot < spans.size()) {
                spans[slot] = groups_[k];
            }
        }
    }

    const CompiledPattern& pattern_;
    std::string_view searched_;
    TextActionBudget& budget_;
    std::optional<BacktrackingRegex::Searcher> searcher_;
    std::optional<CaptureStore> store_;
    EngineGroups groups_;
};

// One replaced match in the input's own positions.
struct Replaced {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;
};

// Appends the replacement of one match to `out`. `projected` is the size the output will have
// with the replacements so far (the match's own bytes already taken off); each piece adds to
// it, and a piece that would take it past `cap` ends the expansion with false.
bool expand_pieces(const std::vector<ReplacementPiece>& pieces, std::string_view input,
                   const SlotSpans& spans, std::string& out, std::size_t& projected,
                   std::size_t cap) {
    const EngineSpan match = *spans[0];
    const auto add = [&](std::string_view text) {
        // The size is checked before the bytes are added, because a piece may copy nearly the
        // whole input for every match. On false `out` may hold part of the replacement, and the
        // callers discard it.
        if (projected + text.size() > cap) {
            return false;
        }
        projected += text.size();
        out.append(text);
        return true;
    };
    for (const ReplacementPiece& piece : pieces) {
        std::string_view text;
        switch (piece.kind) {
            case ReplacementPieceKind::Literal:
                text = piece.text;
                break;
            case ReplacementPieceKind::Group:
                // A group that took no part in the match leaves `text` empty and so adds nothing.
                if (piece.slot < spans.size() && spans[piece.slot]) {
                    const EngineSpan& span = *spans[piece.slot];
                    text = input.substr(span.begin, span.end - span.begin);
                }
                break;
            case ReplacementPieceKind::BeforeMatch:
                // This and the two kinds below read the original input, so replacements already
                // made do not show up in them.
                text = input.substr(0, match.begin);
                break;
            case ReplacementPieceKind::AfterMatch:
                text = input.substr(match.end);
                break;
            case ReplacementPieceKind::WholeInput:
                text = input;
                break;
        }
        if (!add(text)) {
            return false;
        }
    }
    return true;
}

Expected<std::string, std::string> replace_with_pattern(const CompiledPattern& pattern,
                                                        const std::vector<ReplacementPiece>& pieces,
                                                        std::string_view input,
                                                        TextActionBudget& budget) {
    const bool right_to_left = pattern.right_to_left;
    // Kept in a local of its own because `searched` is only a view into it.
    const std::string reversed = right_to_left ? reverse_characters(input) : std::string();
    const std::string_view searched = right_to_left ? std::string_view(reversed) : input;
    const std::size_t n = searched.size();

    PatternSearch search(pattern, searched, input, budget);
    SlotSpans spans;
    std::vector<Replaced> replaced;
    std::string out;
    std::size_t mark = 0;
    // Starts as if nothing were replaced. Each match then takes its own bytes off and its pieces
    // add theirs: 10 bytes with a 3-byte match and a 5-byte replacement make 12.
    std::size_t projected = input.size();
    for (std::size_t from = 0;;) {
        QM_ASSIGN_OR_RETURN(const bool found, search.next(from, spans));
        if (!found) {
            break;
        }
        if (budget.tick()) {
            return std::unexpected(TextActionBudget::time_limit_text());
        }
        // Copied before the spans are mirrored, because the search goes on in positions of the
        // searched text.
        const EngineSpan match = *spans[0];
        if (right_to_left) {
            for (auto& span : spans) {
                if (span) {
                    // Begin and end swap roles: with n = 10, the span 2 to 5 of the reversed text
                    // is 5 to 8 of the input.
                    span = EngineSpan{n - span->end, n - span->begin};
                }
            }
        }
        projected -= spans[0]->end - spans[0]->begin;
        if (right_to_left) {
            // Matches arrive from the input's end towards its start, so each replacement is held
            // in its own buffer until all are known. `projected` is still shared, so the cap
            // covers their sum.
            Replaced item{spans[0]->begin, spans[0]->end, {}};
            if (!expand_pieces(pieces, input, spans, item.text, projected, budget.output_cap())) {
                return std::unexpected(budget.output_limit_text());
            }
            replaced.push_back(std::move(item));
        } else {
            out.append(input.substr(mark, spans[0]->begin - mark));
            if (!expand_pieces(pieces, input, spans, out, projected, budget.output_cap())) {
                return std::unexpected(budget.output_limit_text());
            }
            mark = spans[0]->end;
        }
        if (match.end > match.begin) {
            // An empty match may still follow directly at this position: `b*` replaced by "-" in
            // "ab" matches at 0, over the "b" and at the end, which gives "-a--".
            from = match.end;
        } else if (match.end >= n) {
            break;
        } else {
            // Without this step the same empty match would be found forever. It covers a whole
            // character so that the next search does not begin inside a UTF-8 sequence; the
            // character passed over is copied with the text between matches.
            from = match.end + decode_utf8_at(searched, match.end).length;
        }
    }
    if (!right_to_left) {
        // With no match `mark` is still 0, and the whole input is returned unchanged.
        out.append(input.substr(mark));
        return out;
    }
    // Found from the right: the last one found stands first in the input.
    for (auto item = replaced.rbegin(); item != replaced.rend(); ++item) {
        // `mark` is still 0 when this loop starts, since only the left-to-right branch above moves
        // it.
        out.append(input.substr(mark, item->begin - mark));
        out.append(item->text);
        mark = item->end;
    }
    out.append(input.substr(mark));
    return out;
}

}  // namespace

std::string unescape_action_text(std::string_view text, bool enabled) {
    // Only `\r`, `\n` and `\t` are turned into characters below; an escape such as `\d` passes
    // through to the pattern syntax.
    if (!enabled || text.empty()) {
        return std::string(text);
    }
    // Each replacement is shorter than what it replaces: no cap to reach.
    constexpr std::size_t kNoCap = std::numeric_limits<std::size_t>::max();
    std::string out = *replace_plain(text, "\\r", "\r", kNoCap);
    out = *replace_plain(out, "\\n", "\n", kNoCap);
    return *replace_plain(out, "\\t", "\t", kNoCap);
}

Expected<std::string, std::string> run_single_replace_action(const Json& data,
                                                             std::string_view input) {
    TextActionBudget budget = TextActionBudget::for_input(input.size());
    return run_single_replace_action(data, input, budget);
}

Expected<std::string, std::string> run_single_replace_action(const Json& data,
                                                             std::string_view input,
                                                             TextActionBudget& budget) {
    static const Json kEmptyObject = Json::object();
    // Anything but an object is read as one without members. It then has an empty pattern and no
    // UseRegex, so it ends in the empty-find-text error below.
    const Json& object = data.is_object() ? data : kEmptyObject;
    const std::string pattern = unescape_action_text(data_text(object, "Pattern"),
                                                     data_flag_is(object, "EscapePattern", true));
    const std::string replacement = unescape_action_text(
        data_text(object, "ReplaceMent"), !data_flag_is(object, "EscapeReplaceMent", false));

    // Plain search applies unless UseRegex is exactly true. An empty pattern is refused in this
    // mode alone; as a regular expression it goes on to be compiled.
    if (!data_flag_is(object, "UseRegex", true)) {
        if (pattern.empty()) {
            return std::unexpected(kEmptyFindText.text());
        }
        auto out = replace_plain(input, pattern, replacement, budget.output_cap());
        if (!out) {
            return std::unexpected(budget.output_limit_text());
        }
        return std::move(*out);
    }

    const RegexOptions options = option_bits(object);
    QM_TRY(check_option_bits(options));
    // Reversing the text and stepping over empty matches both decode characters, so they rely on
    // this check. Plain replacement works on bytes and returns before it.
    if (!is_valid_utf8(input)) {
        return std::unexpected(kInputNotUtf8Text.text());
    }
    QM_ASSIGN_OR_RETURN(const auto compiled, compiled_replace_pattern(pattern, options));
    // The pieces are built anew for each run, since the cache holds patterns without their
    // replacement. They refer to slots of this pattern's captures and cannot be used with another
    // one.
    QM_ASSIGN_OR_RETURN(const auto pieces,
                        compile_replacement(replacement, compiled->table, compiled->captures,
                                            (options & kRegexEcmaScript) != 0));
    return replace_with_pattern(*compiled, pieces, input, budget);
}

}  // namespace qm
