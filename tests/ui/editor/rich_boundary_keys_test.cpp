#include "ui/editor/model/rich_boundary_keys.h"

#include <gtest/gtest.h>

#include "ui/editor/model/rich_command_model.h"
#include "ui/html_document/html_canvas_text.h"
#include "ui/html_document/html_text_replace.h"

namespace qm {
namespace {

std::string canvas(const HtmlEditDocument& d) { return flatten_html_model_to_canvas_text(d).text; }

void dump(const char* what, const HtmlEditDocument& d) {
    std::string c = canvas(d);
    for (char& ch : c) if (ch == '\n') ch = '|';
    std::printf("%-28s %s   [%s]\n", what, d.source.c_str(), c.c_str());
}

TEST(Explore, Sequences) {
    for (std::string src : {std::string("<p>abc</p>"), std::string("<p>x</p><p>abc</p>")}) {
        HtmlEditDocument d = html_document_from_source(src);
        const std::uint64_t line = src.size() > 12 ? 2 : 0;
        auto r = apply_block_command_to_html(d, line, line, RichBlockCommand::List, 0);
        std::printf("toolbar on: %d\n", r ? -1 : (int)r.error());
        dump("listed", d);
        HtmlEditDocument t = clone_html_document(d);
        auto r2 = apply_block_command_to_html(t, line, line, RichBlockCommand::List, 0);
        std::printf("toolbar off: %d\n", r2 ? -1 : (int)r2.error());
        dump("toolbar off", t);
        HtmlEditDocument b = clone_html_document(d);
        auto o = rich_boundary_key(b, line, true);
        std::printf("backspace: %d err %d\n", (int)o.result, (int)o.error);
        dump("backspace", b);
        auto e = replace_html_text_range(d, line + 3, line + 3, "\n");
        std::printf("enter typed: %d\n", e ? -1 : (int)e.error());
        dump("enter", d);
        auto o2 = rich_boundary_key(d, line + 4, false);
        std::printf("enter empty: %d err %d\n", (int)o2.result, (int)o2.error);
        dump("enter empty", d);
    }
    for (std::string src : {std::string("<ol><li>abc</li></ol>")}) {
        HtmlEditDocument d = html_document_from_source(src);
        (void)replace_html_text_range(d, 3, 3, "\n");
        dump("pasted enter", d);
        auto o2 = rich_boundary_key(d, 4, false);
        std::printf("enter empty: %d err %d\n", (int)o2.result, (int)o2.error);
        dump("enter empty", d);
    }
}

}  // namespace
}  // namespace qm
