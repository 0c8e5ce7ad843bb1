// --car N picks the garage's car before the first scene loads.
#include "garage/Store_Manager.h"
#include "platform/app/app.h"

namespace {
[[maybe_unused]] const bool registered = (zel::App::addStartupHook([](const zel::Options& o) {
                                              if (o.car) zel::Store_Manager::current_vehicle_no = *o.car;
                                          }),
                                          true);
}
