#pragma once
#include <stdexcept>
#include <string>

namespace zel {

// A scene, template or config file that cannot be used. The message is one line naming the
// file, the object path and the field.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A component that cannot come to life without leaving its scene unplayable (a level whose road
// cannot be built). Thrown from awake while a scene loads, it stops that load (the loader
// removes what it made and reports the file); anywhere else it is logged like any other error.
// Running out of memory in an awake during a load counts as one too.
struct LoadFailure : SceneError {
    using SceneError::SceneError;
};

}  // namespace zel
