// A push message dropped in the data folder's push/ folder.
#include "fuzz_json.h"

#include "platform/sdk/push.h"

ZEL_FUZZ_TARGET(push) {
    auto j = zel::fuzz::parsedJson(input, "push/message.json");
    if (!j) return;
    bool opened = false;
    try {
        zel::sdk::LocalPushService::parseFile(*j, opened);
    } catch (const std::runtime_error&) {
    }
}
