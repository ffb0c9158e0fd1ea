// Messages that name what came from outside: the one rule that makes such
// text safe to show in a window or on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace orvek {

// Text from outside (a path, a piece of a file, an argument) made safe to
// put in a message: control characters, DEL, C1 controls and bytes that are
// not part of well-formed UTF-8 become "\x1b"-style escapes, so that a file
// can never drive the terminal or break a message's lines. Printable ASCII
// and well-formed UTF-8 stay as they are; text already passed through comes
// back unchanged.
std::string printableText(std::string_view text);

}  // namespace orvek
