#pragma once
// Shaders are written once, in what GLSL 3.30 and GLSL ES 3.00 share, without a #version line.
// The prelude of the current context's dialect goes in front when they are compiled: the
// version, and on ES the default precisions (fragment shaders have none for float, and no
// sampler type but sampler2D and samplerCube has one).
#include <string>
#include <string_view>

namespace zel {

enum class GlslDialect { Glsl330, Essl300 };

// The dialect of the current context (ES when the context is OpenGL ES).
GlslDialect currentGlslDialect();

std::string_view shaderPrelude(GlslDialect dialect);
std::string withShaderPrelude(GlslDialect dialect, std::string_view body);

}  // namespace zel
