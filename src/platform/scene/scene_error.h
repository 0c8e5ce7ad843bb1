#pragma once
#include <stdexcept>
#include <string>

namespace zel {

// A scene, template or config file that cannot be used. The message is one line naming the
// file, the object path and the field.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace zel
