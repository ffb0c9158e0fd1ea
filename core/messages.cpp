#include "core/messages.h"

#include <utility>

namespace orvek {

namespace {
UserMessageHandler& handlerSlot() {
    static UserMessageHandler handler;
    return handler;
}
}  // namespace

UserMessageHandler setUserMessageHandler(UserMessageHandler handler) {
    return std::exchange(handlerSlot(), std::move(handler));
}

void showUserMessage(const std::string& text) {
    if (handlerSlot()) handlerSlot()(text);
}

}  // namespace orvek
