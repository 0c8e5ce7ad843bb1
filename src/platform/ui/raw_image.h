#pragma once
// A texture drawn as it is, by name, with the part of it shown given as a rectangle in texture
// coordinates (0..1).
//
// Scene fields: color, raycastTarget, texture, uvRect ([x, y, width, height]).
#include "platform/ui/graphic.h"

#include <string>

namespace zel::ui {

class RawImage : public Graphic {
public:
    std::string texture;
    Rect uvRect{0.f, 0.f, 1.f, 1.f};
};

}  // namespace zel::ui
