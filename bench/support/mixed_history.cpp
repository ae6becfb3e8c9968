/*
 * Generates a reproducible clipboard history of mixed languages, lengths and clip kinds. One
 * seeded engine is passed by reference through the text builders and the clip loop, so each draw
 * depends on all draws before it. Adding, removing or reordering a draw, or editing a word table,
 * therefore changes the clips that follow, and benchmark figures from before and after are no
 * longer measured on the same data.
 */
#include "bench/support/mixed_history.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "core/util/time.h"

namespace qm::bench {

// Every entry must start with a lowercase ASCII letter, because english_text capitalises by
// arithmetic on the first byte. Entries are drawn with equal chance, so repeating a word would
// make it more frequent.
const std::vector<std::string_view> kEnglishWords = {
    "the",      "and",       "that",      "have",     "for",      "not",       "with",
    "you",      "this",      "but",       "his",      "from",     "they",      "say",
    "her",      "she",       "will",      "one",      "all",      "would",     "there",
    "their",    "what",      "out",       "about",    "who",      "get",       "which",
    "when",     "make",      "can",       "like",     "time",     "just",      "him",
    "know",     "take",      "people",    "into",     "year",     "your",      "good",
    "some",     "could",     "them",      "see",      "other",    "than",      "then",
    "now",      "look",      "only",      "come",     "its",      "over",      "think",
    "also",     "back",      "after",     "use",      "two",      "how",       "our",
    "work",     "first",     "well",      "way",      "even",     "new",       "want",
    "because",  "any",       "these",     "give",     "day",      "most",      "meeting",
    "report",   "invoice",   "project",   "customer", "schedule", "budget",    "release",
    "server",   "database",  "function",  "document", "password", "address",   "question",
    "answer",   "problem",   "system",    "network",  "update",   "version",   "feature",
    "request",  "response",  "account",   "payment",  "delivery", "contract",  "manager",
    "team",     "office",    "morning",   "evening",  "weekend",  "holiday",   "travel",
    "ticket",   "flight",    "hotel",     "dinner",   "kitchen",  "garden",    "window",
    "picture",  "message",   "number",    "market",   "product",  "quality",   "service",
    "support",  "training",  "research",  "analysis", "strategy", "quarterly", "monthly",
    "weekly",   "daily",     "important", "urgent",   "please",   "thanks",    "regards",
    "tomorrow", "yesterday", "today",     "calendar", "deadline", "review",    "approve",
    "change",   "history",   "clipboard", "search",   "result",   "filter",    "sort",
    "order",    "total",     "amount",    "price",    "discount", "shipping",  "return",
    "refund",   "warehouse", "inventory", "supplier", "purchase", "sales",     "revenue",
    "profit",   "expense",   "tax",       "salary",   "employee", "interview", "candidate",
    "offer",    "policy",    "security",  "privacy",  "license",  "agreement", "signature",
};

// Each entry holds the word, its pinyin and the pinyin's initials. The words must stay two
// characters long, since chinese_text counts 2 for each. Initials are not unique: "sj" belongs to
// four of the words. The generator here reads only the text.
const std::vector<ChineseWord> kChineseWords = {
    {"中国", "zhongguo", "zg"}, {"北京", "beijing", "bj"},  {"上海", "shanghai", "sh"},
    {"工作", "gongzuo", "gz"},  {"时间", "shijian", "sj"},  {"问题", "wenti", "wt"},
    {"公司", "gongsi", "gs"},   {"发展", "fazhan", "fz"},   {"经济", "jingji", "jj"},
    {"学生", "xuesheng", "xs"}, {"老师", "laoshi", "ls"},   {"电话", "dianhua", "dh"},
    {"今天", "jintian", "jt"},  {"明天", "mingtian", "mt"}, {"会议", "huiyi", "hy"},
    {"项目", "xiangmu", "xm"},  {"文件", "wenjian", "wj"},  {"系统", "xitong", "xt"},
    {"数据", "shuju", "sj"},    {"我们", "women", "wm"},    {"他们", "tamen", "tm"},
    {"朋友", "pengyou", "py"},  {"世界", "shijie", "sj"},   {"生活", "shenghuo", "sh"},
    {"社会", "shehui", "sh"},   {"历史", "lishi", "ls"},    {"文化", "wenhua", "wh"},
    {"技术", "jishu", "js"},    {"市场", "shichang", "sc"}, {"管理", "guanli", "gl"},
    {"服务", "fuwu", "fw"},     {"信息", "xinxi", "xx"},    {"网络", "wangluo", "wl"},
    {"手机", "shouji", "sj"},   {"电脑", "diannao", "dn"},  {"孩子", "haizi", "hz"},
    {"学校", "xuexiao", "xx"},  {"医院", "yiyuan", "yy"},   {"银行", "yinhang", "yh"},
    {"天气", "tianqi", "tq"},   {"客户", "kehu", "kh"},     {"价格", "jiage", "jg"},
    {"合同", "hetong", "ht"},   {"报告", "baogao", "bg"},   {"地址", "dizhi", "dz"},
    {"密码", "mima", "mm"},     {"图片", "tupian", "tp"},   {"视频", "shipin", "sp"},
};

namespace {

// Frequent single characters between the words.
constexpr std::string_view kCommonChars =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过"
    "子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体"
    "制机当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内"
    "数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提"
    "直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计"
    "别她手角期根论运农指几九区强放决西被干做必战先回则任取据处府研";

// The bytes of the n-th character of kCommonChars (3 bytes each in UTF-8).
std::string_view common_char(std::size_t n) {
    // The modulo accepts any random number, and the multiplication by 3 keeps the cut on a
    // character boundary: n = 2 yields bytes 6 to 8. A character of another UTF-8 length in the
    // list would shift every later cut.
    return kCommonChars.substr((n % (kCommonChars.size() / 3)) * 3, 3);
}

// Appends whole words until `length` bytes are reached, so the result can overshoot by part of a
// word and its separator, and it ends in a space when any word was added. A length of 0 gives an
// empty string.
std::string english_text(std::mt19937& random, std::size_t length) {
    std::uniform_int_distribution<std::size_t> word(0, kEnglishWords.size() - 1);
    std::string text;
    bool sentence_start = true;
    while (text.size() < length) {
        std::string next(kEnglishWords[word(random)]);
        if (sentence_start) {
            next[0] = static_cast<char>(next[0] - 'a' + 'A');
            sentence_start = false;
        }
        text += next;
        // About one word in 12 ends a sentence. The second draw, for a comma, happens only when
        // the first did not end it, so the number of draws per word varies.
        if (random() % 12 == 0) {
            text += ". ";
            sentence_start = true;
        } else {
            text += random() % 9 == 0 ? ", " : " ";
        }
    }
    return text;
}

// Chinese text of about `length` characters: common words, single characters and punctuation.
std::string chinese_text(std::mt19937& random, std::size_t length) {
    std::uniform_int_distribution<std::size_t> word(0, kChineseWords.size() - 1);
    std::string text;
    std::size_t characters = 0;
    while (characters < length) {
        const unsigned pick = random() % 10;
        // Of ten picks, four add a word, five a single character and one a punctuation mark. As a
        // word counts 2, the text may end one character over: at 19 of 20, a word brings it to 21.
        // Length counts characters here, not bytes, so the string takes three times as many bytes.
        if (pick < 4) {
            text += kChineseWords[word(random)].text;
            characters += 2;
        } else if (pick < 9) {
            text += common_char(random());
            ++characters;
        } else {
            text += random() % 2 == 0 ? "，" : "。";
            ++characters;
        }
    }
    return text;
}

}  // namespace

// Returns `count` clips, oldest first; `count` must be positive because the spacing divides by it.
// The fixed seed repeats the same history on each run with the same standard library, though
// distributions may map the engine's numbers differently in another one.
std::vector<ClipRecord> mixed_history(int count) {
    std::mt19937 random(20240601);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<ClipRecord> clips;
    clips.reserve(static_cast<std::size_t>(count));
    const std::int64_t start = 1'672'531'200'000;  // two years before the last clip
    // For 10,000 clips the step is 6,307,200 ms, about 1.75 hours. The jitter added below stays
    // under one second, so creation times keep rising as long as the step is at least 1,000 ms.
    const std::int64_t spacing = 2LL * 365 * 86'400'000 / count;
    for (int i = 0; i < count; ++i) {
        // Lengths from 20 to 2,000 characters, evenly spread on a log scale.
        const auto length = static_cast<std::size_t>(20.0 * std::pow(100.0, unit(random)));
        // Language follows the index, not the engine: every fifth clip is Chinese. The length
        // drawn above is therefore characters for those clips and bytes for the English ones.
        const bool chinese = i % 5 == 0;
        std::string text = chinese ? chinese_text(random, length) : english_text(random, length);
        ClipRecord clip = new_text_clip(std::move(text), i % 3 == 0 ? "chrome.exe" : "code.exe");
        const unsigned kind = random() % 100;
        // Cumulative limits on one draw from 0 to 99: about 5% HTML, 4% image, 3% file and 3% link
        // clips, while the remaining 85% stay plain text. HTML wraps the body and keeps it; only
        // image clips drop theirs.
        if (kind < 5) {
            clip.kind = ClipKind::HtmlClipItem;
            clip.html_data = "<p>" + *clip.body_text + "</p>";
        } else if (kind < 9) {
            clip.kind = ClipKind::ImageClipItem;
            clip.body_text.reset();
            clip.image_path = "/home/user/Pictures/Screenshot_" + std::to_string(i) + ".png";
        } else if (kind < 12) {
            clip.kind = ClipKind::FileClipItem;
            clip.file_paths = {"/home/user/Documents/report_" + std::to_string(i) + ".pdf"};
        } else if (kind < 15) {
            clip.kind = ClipKind::LinkClipItem;
            clip.title = "https://example.org/" + std::to_string(i);
        }
        clip.create_time =
            from_unix_millis(start + i * spacing + static_cast<std::int64_t>(random() % 1000));
        clip.update_time = clip.create_time;
        // Pins clips 17, 4017, 8017 and so on: three in a history of 10,000, none in one of 17 or
        // fewer.
        clip.is_top = i % 4000 == 17;
        clips.push_back(std::move(clip));
    }
    return clips;
}

}  // namespace qm::bench
