// Text from outside made printable for messages.
#include <gtest/gtest.h>

#include <string>

#include "core/messages.h"

namespace orvek {
namespace {

TEST(PrintableText, EscapesWhatATerminalWouldActOn) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain /path/name.kss", "plain /path/name.kss"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"line\nbreak\r\ttab\x7f", "line\\x0abreak\\x0d\\x09tab\\x7f"},
        {"donn\xc3\xa9" "es \xe2\x82\xac \xf0\x9f\x9b\xb0", "donn\xc3\xa9" "es \xe2\x82\xac \xf0\x9f\x9b\xb0"},  // UTF-8 kept
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},                      // a C1 control
        {"\xff\xfe", "\\xff\\xfe"},                               // never UTF-8
        {"\xc3", "\\xc3"},                                        // cut short at the end
        {"\xc3(", "\\xc3("},                                      // cut short inside
        {"\xc0\xaf", "\\xc0\\xaf"},                               // overlong
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},                      // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},             // past U+10FFFF
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(printableText(c.in), c.out);
        EXPECT_EQ(printableText(printableText(c.in)), c.out) << "passing twice changes nothing";
    }
}

}  // namespace
}  // namespace orvek
