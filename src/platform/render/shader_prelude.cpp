#include "platform/render/shader_prelude.h"

#include <epoxy/gl.h>

namespace zel {

GlslDialect currentGlslDialect() { return epoxy_is_desktop_gl() ? GlslDialect::Glsl330 : GlslDialect::Essl300; }

std::string_view shaderPrelude(GlslDialect dialect) {
    // highp throughout: world positions and shadow depths need it, and every ES 3.0 device
    // has it in fragment shaders.
    if (dialect == GlslDialect::Essl300)
        return "#version 300 es\n"
               "precision highp float;\n"
               "precision highp int;\n"
               "precision highp sampler2D;\n"
               "precision highp sampler2DShadow;\n";
    return "#version 330 core\n";
}

std::string withShaderPrelude(GlslDialect dialect, std::string_view body) {
    std::string out(shaderPrelude(dialect));
    out += body;
    return out;
}

}  // namespace zel
