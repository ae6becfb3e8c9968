#include "core/search/filters/type_filter.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qm {
namespace {

struct UrlFilterCase {
    std::string_view filter;
    bool selects_urls;
};

TEST(FilterSelectsUrls, UrlNameOrMaskWithTheUrlBitAndWithoutTheAllBit) {
    const UrlFilterCase cases[] = {
        {"url", true},
        {"  URL\t", true},
        {"\u3000url\u00a0", true},  // Unicode white space is trimmed
        {"mask:128", true},
        {"Mask:+130", true},  // text and links
        {"MASK:128", true},
        {"mask:-128", true},  // two's complement: bit 7 set, bit 0 clear
        {"mask:2147483520", true},
        {" mask:128 ", true},
        {"mask:0128", true},
        {"mask:129", false},  // bit 0 selects everything
        {"mask:-1", false},
        {"mask:64", false},
        {"mask:0", false},
        {"mask:", false},
        {"mask:+", false},
        {"mask:-", false},
        {"mask:+-128", false},
        {"mask:-+128", false},
        {"mask:++128", false},
        {"mask: 128", false},
        {"mask:128x", false},
        {"mask:0x80", false},
        {"mask:128.0", false},
        {"mask:2147483648", false},   // beyond 32 bits
        {"mask:-2147483776", false},  // beyond 32 bits below zero
        {"mask128", false},
        {"urls", false},
        {"u rl", false},
        {"", false},
        {"   ", false},
        {"text", false},
        {"all", false},
    };
    for (const UrlFilterCase& c : cases) {
        EXPECT_EQ(filter_selects_urls(c.filter), c.selects_urls) << "`" << c.filter << "`";
    }
}

}  // namespace
}  // namespace qm
