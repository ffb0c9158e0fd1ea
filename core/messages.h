// The few messages that the engine itself puts before the user. The window
// shows them in a modal box, the command line as a line on stderr.
#pragma once

#include <functional>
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

using UserMessageHandler = std::function<void(const std::string&)>;

// Replaces the handler; an empty handler drops messages. Returns the old one.
UserMessageHandler setUserMessageHandler(UserMessageHandler handler);
void showUserMessage(const std::string& text);

}  // namespace orvek
