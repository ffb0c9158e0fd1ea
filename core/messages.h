// The few messages that the engine itself puts before the user. The window
// shows them in a modal box, the command line as a line on stderr.
#pragma once

#include <functional>
#include <string>

namespace orvek {

using UserMessageHandler = std::function<void(const std::string&)>;

// Replaces the handler; an empty handler drops messages. Returns the old one.
UserMessageHandler setUserMessageHandler(UserMessageHandler handler);
void showUserMessage(const std::string& text);

}  // namespace orvek
