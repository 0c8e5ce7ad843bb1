// The scenario parser: a bad line is one error naming the file and the line, a good file gives
// actions in time order with times that a run can reach.
#include "fuzz_target.h"

#include "platform/app/scenario.h"

#include <cmath>

ZEL_FUZZ_TARGET(scenario) {
    std::vector<zel::ScenarioAction> actions;
    try {
        actions = zel::parseScenario(std::string(input), "fuzz.scenario");
    } catch (const zel::ScenarioError& e) {
        const std::string what = e.what();
        if (what.rfind("fuzz.scenario:", 0) != 0) zel::fuzz::broken("the error does not name the file: " + what);
        return;
    }
    for (size_t i = 0; i < actions.size(); ++i) {
        if (!std::isfinite(actions[i].at) || actions[i].at < 0) zel::fuzz::broken("an action at an impossible time");
        if (i && actions[i].at < actions[i - 1].at) zel::fuzz::broken("actions out of order");
        if (!std::isfinite(actions[i].v.x) || !std::isfinite(actions[i].v.y) || !std::isfinite(actions[i].v.z))
            zel::fuzz::broken("an action with a value that is not finite");
    }
}
