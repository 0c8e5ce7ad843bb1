#pragma once
// The name a car goes by in the garage, set on its template (assets/templates/cars/CarN.json):
// one per car of the line-up.
#include "platform/core/component.h"

#include <string>

namespace zel {

class CarName : public Component {
public:
    std::string title;
};

}  // namespace zel
