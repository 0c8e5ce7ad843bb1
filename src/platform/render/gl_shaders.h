#pragma once
// The renderer's GLSL programs: the sources of the mesh program (built in variants by feature),
// the shadow-depth, sky and textured (particle) programs, and how a program is compiled and
// linked. Internal to the OpenGL renderer (gl_renderer.h).
#include <epoxy/gl.h>

#include <map>
#include <string>

namespace zel::gl {

extern const char* const kMeshVS;
extern const char* const kMeshFS;
extern const char* const kDepthVS;
extern const char* const kDepthFS;
extern const char* const kSkyVS;
extern const char* const kSkyFS;
extern const char* const kParticleVS;
extern const char* const kParticleFS;

// A linked program from the two sources (each after the shader prelude and `defines`), or 0 with
// the compiler's or the linker's message in `why`.
GLuint link(const char* vs, const char* fs, std::string& why, const std::string& defines = {});

struct Program {
    GLuint id = 0;
    bool failed = false;  // tried once and did not build: not tried again on this context
    std::map<std::string, GLint> locs;
    GLint loc(const char* name) {
        auto it = locs.find(name);
        if (it != locs.end()) return it->second;
        return locs[name] = glGetUniformLocation(id, name);
    }
};

// What a mesh draw needs of its shader; each combination is a program of its own.
enum MeshFeature : unsigned { kTextured = 1, kShadowed = 2, kLocalLights = 4, kFogLinear = 8, kFogExp2 = 16, kSpecular = 32 };
constexpr unsigned kMeshVariants = 64;

inline std::string meshDefines(unsigned features) {
    const int fog = (features & kFogLinear) ? 1 : (features & kFogExp2) ? 2 : 0;
    return "#define TEXTURED " + std::to_string((features & kTextured) ? 1 : 0) + "\n#define SHADOWS " +
           std::to_string((features & kShadowed) ? 1 : 0) + "\n#define LOCAL_LIGHTS " +
           std::to_string((features & kLocalLights) ? 1 : 0) + "\n#define FOG_MODE " + std::to_string(fog) +
           "\n#define SPECULAR " + std::to_string((features & kSpecular) ? 1 : 0) +
           "\n#define NEEDS_WORLD (LOCAL_LIGHTS || FOG_MODE != 0 || SPECULAR)\n";
}

}  // namespace zel::gl
