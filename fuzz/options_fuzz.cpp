// The command line parser. The input is the arguments, separated by NUL bytes. A refusal carries
// a reason; an accepted line holds only values within their documented ranges.
#include "fuzz_target.h"

#include "platform/app/options.h"

#include <cmath>

ZEL_FUZZ_TARGET(options) {
    std::vector<std::string> args;
    size_t from = 0;
    while (from <= input.size() && args.size() < 64) {
        size_t nul = input.find('\0', from);
        if (nul == std::string_view::npos) nul = input.size();
        args.emplace_back(input.substr(from, nul - from));
        from = nul + 1;
    }
    std::string error;
    auto o = zel::parseOptions(args, error);
    if (!o) {
        if (error.empty()) zel::fuzz::broken("a refusal without a reason");
        return;
    }
    if (o->help || o->version) return;
    auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (!inRange(o->width, 16, 16384) || !inRange(o->height, 16, 16384) || (o->car && !inRange(*o->car, 0, 9)) ||
        (o->quality && !inRange(*o->quality, 0, 5)) || (o->seconds && !(std::isfinite(*o->seconds) && *o->seconds >= 0)))
        zel::fuzz::broken("an accepted value outside its range");
}
