/*
 * Draws a world of meshes, lights, particles and sky with OpenGL, once for each active camera, and
 * copies the result to the window. A frame gathers its draw items and lights once, fills a shadow
 * map around the main camera, then for each camera culls, sorts and draws into a shared offscreen
 * target that is finally resolved and scaled to the window. GL meshes, textures, shader programs
 * and motion-blur pictures are made on first use and kept in the Impl object, which weakly follows
 * the meshes it has uploaded. Calls need a current GL context; init has to succeed before a frame
 * is drawn, and shutdown has to run before the context goes away.
 */
#include "platform/render/gl_renderer.h"

#include "platform/core/assets.h"
#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"
#include "platform/render/render_scene.h"
#include "platform/render/shader_prelude.h"

#include <epoxy/gl.h>
#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace zel {

namespace {

// ---- shaders ----

// Only the values a variant's fragment shader reads are passed on: each one costs the software
// rasteriser memory for every triangle of the frame and work for every pixel.
const char* kMeshVS = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec4 vColor;
#if NEEDS_WORLD
out vec3 vWorld;
#endif
#if TEXTURED
out vec2 vUV;
#endif
#if SHADOWS
uniform mat4 uLightViewProj;
out vec4 vLightPos;
#endif
void main() {
    vec4 w = uModel * vec4(aPos, 1.0);
    vNormal = uNormalMat * aNormal;
    vColor = aColor;
#if NEEDS_WORLD
    vWorld = w.xyz;
#endif
#if TEXTURED
    vUV = aUV;
#endif
#if SHADOWS
    vLightPos = uLightViewProj * w;
#endif
    gl_Position = uViewProj * w;
}
)";

// The mesh shader's parts are chosen at compile time (see MeshFeature): a software
// rasteriser runs both sides of a branch, so a uniform switch would still pay for the shadow
// taps, the light loop and both fog curves on every pixel.
const char* kMeshFS = R"(in vec3 vNormal;
in vec4 vColor;
#if NEEDS_WORLD
in vec3 vWorld;
#endif
#if TEXTURED
in vec2 vUV;
#endif
#if SHADOWS
in vec4 vLightPos;
#endif
out vec4 fragColor;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform vec3 uAmbient;
uniform vec3 uDirDir;
uniform vec3 uDirColor;
#if TEXTURED
uniform sampler2D uTex;
uniform vec2 uTexOffset;
uniform vec2 uTexScale;
#endif
#if SHADOWS
uniform sampler2DShadow uShadow;
uniform float uShadowTexel;
float shadowFactor() {
    vec3 p = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = 0.0015;
    float s = 0.0;
    for (int y = -1; y <= 1; y += 2)
        for (int x = -1; x <= 1; x += 2)
            s += texture(uShadow, vec3(p.xy + vec2(float(x), float(y)) * 0.5 * uShadowTexel, p.z - bias));
    return s * 0.25;
}
#endif
#if LOCAL_LIGHTS
uniform int uNumLights;
uniform vec4 uLightPos[8];
uniform vec4 uLightColor[8];
uniform vec4 uLightDir[8];
#endif
#if FOG_MODE != 0
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec4 uFog;
#endif
void main() {
#if TEXTURED
    vec4 base = uColor * vColor * texture(uTex, vUV * uTexScale + uTexOffset);
#else
    vec4 base = uColor * vColor;
#endif
    vec3 n = normalize(vNormal);
    vec3 light = uAmbient;
    float d = max(dot(n, -uDirDir), 0.0);
#if SHADOWS
    d *= shadowFactor();
#endif
    light += uDirColor * d;
#if LOCAL_LIGHTS
    for (int i = 0; i < 8; ++i) {
        if (i >= uNumLights) break;
        vec3 toL = uLightPos[i].xyz - vWorld;
        float dist = length(toL);
        vec3 l = toL / max(dist, 1e-4);
        float att = clamp(1.0 - dist / uLightPos[i].w, 0.0, 1.0);
        att *= att;
        if (uLightColor[i].w > 1.5) {
            float c = dot(-l, uLightDir[i].xyz);
            att *= smoothstep(uLightDir[i].w, uLightDir[i].w + 0.05, c);
        }
        light += uLightColor[i].rgb * max(dot(n, l), 0.0) * att;
    }
#endif
    vec3 c = base.rgb * light + uEmission;
#if FOG_MODE == 1
    float f = clamp((uFog.w - length(vWorld - uCamPos)) / max(uFog.w - uFog.z, 1e-4), 0.0, 1.0);
    c = mix(uFogColor, c, f);
#elif FOG_MODE == 2
    float f = exp(-pow(uFog.y * length(vWorld - uCamPos), 2.0));
    c = mix(uFogColor, c, f);
#endif
    fragColor = vec4(c, base.a);
}
)";

// Reads the position alone, so the shadow pass can bind the same vertex arrays as the mesh pass
// and leave the other attributes unused.
const char* kDepthVS = R"(layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); }
)";
// The shadow framebuffer has no colour attachment and its draw buffer is GL_NONE, so this colour
// goes nowhere; the pass exists for the depth it writes.
const char* kDepthFS = R"(out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// The sky's view rays: both ends are linear in the screen position, so they are unprojected at
// the corners and interpolated rather than per pixel.
const char* kSkyVS = R"(out vec4 vNear;
out vec4 vFar;
uniform mat4 uInvViewProj;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNear = uInvViewProj * vec4(p, -1.0, 1.0);
    vFar = uInvViewProj * vec4(p, 1.0, 1.0);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";
// The divide by w has to happen per pixel: the vertex shader hands over the undivided points
// because those are what interpolates linearly. The gradient uses the height of the unit ray, so
// the horizon colour sits exactly at dir.y = 0 and the two halves meet there without a seam.
const char* kSkyFS = R"(in vec4 vNear;
in vec4 vFar;
out vec4 fragColor;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
void main() {
    vec3 dir = normalize(vFar.xyz / vFar.w - vNear.xyz / vNear.w);
    vec3 c = dir.y >= 0.0 ? mix(uHorizon, uTop, pow(dir.y, 0.6)) : mix(uHorizon, uGround, pow(-dir.y, 0.4));
    fragColor = vec4(c, 1.0);
}
)";

// There is no model matrix: particle corners arrive in world space. The motion-blur pass relies on
// this too, passing an identity uViewProj so that its positions are taken as clip coordinates.
const char* kParticleVS = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
void main() { vUV = aUV; vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";
// With uSoft set, a plain quad becomes a round, fading dot: alpha is multiplied by 1 at the centre
// (uv 0.5, 0.5), by 0.5 halfway out (0.75, 0.5) and by 0 at the edge and in the corners.
const char* kParticleFS = R"(in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
uniform sampler2D uTex;
uniform int uSoft;
void main() {
    vec4 c = vColor * texture(uTex, vUV);
    if (uSoft != 0) c.a *= clamp(1.0 - length(vUV * 2.0 - 1.0), 0.0, 1.0);
    fragColor = c;
}
)";

// Returns 0 on failure and puts the driver's log in why; on success why is left as it was. The
// caller owns the returned shader.
GLuint compile(GLenum type, const char* body, std::string& why, const std::string& defines = {}) {
    // The defines stand before the body so that its #if lines see them. The string needs a name of
    // its own because src points into it until glShaderSource has copied the text.
    const std::string text = withShaderPrelude(currentGlslDialect(), defines + body);
    const char* src = text.c_str();
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        why = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Both stages get the same defines, since an output that one stage declares under #if must be
// declared by the other as well. Returns 0 with the reason in why on any failure, and leaves no
// shader or program behind in that case.
GLuint link(const char* vs, const char* fs, std::string& why, const std::string& defines = {}) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, why, defines);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, why, defines);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // An attached shader outlives its delete, compiled form and all, as long as the program.
    glDetachShader(p, v);
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        why = std::string("program: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// A linked program with its uniform locations. The locations belong to one id, so a Program is
// reset as a whole when its GL object is deleted.
struct Program {
    GLuint id = 0;
    bool failed = false;  // tried once and did not build: not tried again on this context
    std::map<std::string, GLint> locs;
    GLint loc(const char* name) {
        auto it = locs.find(name);
        if (it != locs.end()) return it->second;
        // A uniform that the variant does not have gives -1, which is cached like any other
        // location. GL ignores a glUniform call on -1, so callers can set the full list of
        // uniforms without asking which variant they hold.
        return locs[name] = glGetUniformLocation(id, name);
    }
};

// What a mesh draw needs of its shader; each combination is a program of its own.
enum MeshFeature : unsigned { kTextured = 1, kShadowed = 2, kLocalLights = 4, kFogLinear = 8, kFogExp2 = 16 };
// Five feature bits make 32 combinations, and the combination itself is the index into
// meshPrograms. A sixth bit would need this doubled.
constexpr unsigned kMeshVariants = 32;

// Turns the bits into the preprocessor switches of both mesh shaders. For kTextured | kLocalLights
// (5) it gives TEXTURED 1, SHADOWS 0, LOCAL_LIGHTS 1 and FOG_MODE 0, and NEEDS_WORLD then
// evaluates to true because of the lights. If both fog bits were set, linear would win.
std::string meshDefines(unsigned features) {
    const int fog = (features & kFogLinear) ? 1 : (features & kFogExp2) ? 2 : 0;
    return "#define TEXTURED " + std::to_string((features & kTextured) ? 1 : 0) + "\n#define SHADOWS " +
           std::to_string((features & kShadowed) ? 1 : 0) + "\n#define LOCAL_LIGHTS " +
           std::to_string((features & kLocalLights) ? 1 : 0) + "\n#define FOG_MODE " + std::to_string(fog) +
           "\n#define NEEDS_WORLD (LOCAL_LIGHTS || FOG_MODE != 0)\n";
}

// A mesh's copy in GL buffers. The link to the mesh is weak so that this cache does not keep a
// mesh alive after the game has let go of it; purge deletes the buffers once it has expired.
struct GpuMesh {
    std::weak_ptr<const Mesh> source;
    // The mesh version that was last uploaded; a different number on the mesh makes upload fill
    // the buffers again.
    uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    // Differs from mesh to mesh, so each glDrawElements has to take it from here together with
    // count.
    GLenum indexType = GL_UNSIGNED_INT;
    long bytes = 0;
};

// An offscreen framebuffer with its attachments. It has no destructor, so destroy has to be called
// while the context is current.
struct Target {
    // samples of 0 means a single-sampled texture that can be read by a shader; above 0 means a
    // multisampled renderbuffer that must be resolved by a blit first.
    int w = 0, h = 0, samples = 0;
    bool withDepth = false;
    GLuint fbo = 0, color = 0, depth = 0;  // color: a texture unless multisampled (renderbuffer)
    // An estimate with 4 bytes per sample for colour and 4 more for depth: 1280 x 720 with 4
    // samples and depth is 921600 * 4 * 8 = 29491200 bytes.
    long bytes() const { return fbo ? static_cast<long>(w) * h * std::max(samples, 1) * (withDepth ? 8 : 4) : 0; }
    // samples tells which kind of object color names, so it has to be read before the reset at the
    // end. Calling this on an empty target does nothing.
    void destroy() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (samples > 0 && color) glDeleteRenderbuffers(1, &color);
        else if (color) glDeleteTextures(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        *this = {};
    }
    // Makes the target fit, rebuilding it only when the size or sample count changes. After a
    // rebuild the contents are undefined and the new framebuffer is bound; otherwise the binding
    // is untouched, so callers bind what they need themselves. withDepth is not compared, so a
    // given target has to be asked for with the same value each time, as the callers here do.
    void ensure(int width, int height, int msaa, bool withDepth) {
        if (fbo && w == width && h == height && samples == msaa) return;
        destroy();
        w = width;
        h = height;
        samples = msaa;
        this->withDepth = withDepth;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        if (msaa > 0) {
            glGenRenderbuffers(1, &color);
            glBindRenderbuffer(GL_RENDERBUFFER, color);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_RGBA8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        } else {
            glGenTextures(1, &color);
            glBindTexture(GL_TEXTURE_2D, color);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            // A filter without mipmaps is required: the texture has one level, and the default
            // minifying filter would make it incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        }
        if (withDepth) {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            // Depth must have the same sample count as colour, or the framebuffer would not be
            // complete.
            if (msaa > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_DEPTH_COMPONENT24, w, h);
            else glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
    }
};

// One mesh to draw, shared by the shadow pass and all cameras of a frame. The pointers are
// borrowed: mesh points into the Impl's map, whose nodes do not move when others are added, and
// purge runs before the items are gathered, not while they are in use.
struct DrawItem {
    const GpuMesh* mesh;
    glm::mat4 model;
    const Material* material;
    bool castShadows;
    // Rewritten for each camera, so it is meaningful only within the pass of the camera that set
    // it. The opaque meshes are sorted by it as well.
    float distance;  // to the camera, for blended items
    Bounds worldBounds;
    int layer;
};

// Planes of a view-projection matrix, for culling bounding spheres.
struct Frustum {
    // Each is (normal, offset) with the normal pointing inwards: a point p is on the inner side
    // when dot(normal, p) + w >= 0.
    glm::vec4 planes[6];
    explicit Frustum(const glm::mat4& m) {
        // glm stores columns, so the transpose makes t[i] the matrix's row i. A clip coordinate is
        // the dot of its row with the point, and the test -w <= x becomes (row 3 + row 0) . p >=
        // 0; the other five planes follow the same way.
        const glm::mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        // With unit normals the plane equation gives a true distance, which is what visible
        // compares with the radius.
        for (auto& p : planes) p /= glm::length(glm::vec3(p));
    }
    // False only when the sphere lies wholly outside one plane. A sphere near a corner of the
    // frustum may pass although it is out of view; that costs a draw but hides nothing.
    bool visible(const Vector3& c, float r) const {
        for (auto& p : planes) {
            if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
        }
        return true;
    }
};

// The axis-aligned box around the transformed box, found without visiting its eight corners.
Bounds transformBounds(const Bounds& b, const glm::mat4& m) {
    const Vector3 c = Vector3(m * glm::vec4(b.center, 1));
    Vector3 e(0.f);
    // Each world axis collects the absolute share of every local half-size. A box of extents (1,
    // 1, 1) turned 45 degrees about y gets x = 0.707 + 0.707 = 1.414, y = 1 and z = 1.414. Without
    // fabs, opposite signs would cancel and the box would come out too small.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::fabs(m[j][i]) * b.extents[j];
    return {c, e};
}

glm::vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

// A unit normal as three signed 10-bit fractions (the shader normalises what it gets back).
uint32_t packNormal(Vector3 n) {
    const float len = glm::length(n);
    // A normal too short to have a direction becomes straight up, which avoids a division by zero.
    n = len > 1e-8f ? n / len : Vector3(0, 1, 0);
    // Clamping keeps the value within -511..511, and the mask keeps the low ten bits of the two's
    // complement: 1 becomes 511 and -1 becomes 513. lround rather than truncation keeps the error
    // even on both sides of zero.
    auto field = [](float f) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(std::clamp(f, -1.f, 1.f) * 511.f)) & 0x3ff); };
    // x goes in the lowest bits, the order that GL_INT_2_10_10_10_REV reads. The top two bits, the
    // w component, stay 0.
    return field(n.x) | field(n.y) << 10 | field(n.z) << 20;
}

}  // namespace

struct GlRenderer::Impl {
    // Indexed directly by a combination of MeshFeature bits.
    Program meshPrograms[kMeshVariants];
    // Built on first use: each program costs the driver about a megabyte, and a frame at a low
    // quality level needs no shadow pass, one without motion blur or particles no particle program.
    Program depth, sky, particle;
    // emptyVao has no attributes: the sky makes its vertices from gl_VertexID, but a core context
    // still wants a vertex array bound for the draw. white is a single white texel that stands in
    // where there is no texture.
    GLuint emptyVao = 0, white = 0;
    GLuint particleVao = 0, particleVbo = 0;
    // Keyed by address, which a later mesh may be given again; upload checks the weak pointer to
    // tell such a newcomer from the old owner.
    std::map<const Mesh*, GpuMesh> meshes;
    // Names that could not be loaded are kept here too, mapped to white, so the value may be a
    // texture that is not this entry's to delete.
    std::map<std::string, GLuint> textures;
    long textureBytes = 0;
    std::set<std::string> missingLogged;
    Target scene, resolved;
    // A camera's last blended picture, at full target size though only the camera's own rectangle
    // is filled. valid stays false until a picture has been stored, and lastFrame lets purge drop
    // cameras that no longer blur.
    struct History {
        Target target;
        bool valid = false;
        long lastFrame = 0;
    };
    std::map<const Camera*, History> history;
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    int maxSamples = 0;
    // Counts up with each renderWorld call; it paces purge and dates the motion-blur pictures.
    long frame = 0;

    // The mesh program for `features`, built on first use; null when the context cannot build it.
    Program* meshProgram(unsigned features, std::string* why = nullptr) {
        Program& p = meshPrograms[features];
        if (p.id) return &p;
        if (p.failed) return nullptr;
        std::string reason;
        p.id = link(kMeshVS, kMeshFS, reason, meshDefines(features));
        if (p.id) return &p;
        // Remembered so that a broken variant costs one compile and one log line instead of both
        // on every draw of every frame.
        p.failed = true;
        log::error("mesh shader variant {} does not build: {}", features, reason);
        if (why) *why = reason;
        return nullptr;
    }

    // One of the fixed programs, built on first use; null when the context cannot build it.
    static Program* fixed(Program& p, const char* vs, const char* fs, const char* what) {
        if (p.id) return &p;
        if (p.failed) return nullptr;
        std::string reason;
        p.id = link(vs, fs, reason);
        if (p.id) return &p;
        p.failed = true;
        log::error("the {} shader does not build: {}", what, reason);
        return nullptr;
    }
    Program* depthProgram() { return fixed(depth, kDepthVS, kDepthFS, "shadow depth"); }
    Program* skyProgram() { return fixed(sky, kSkyVS, kSkyFS, "sky"); }
    Program* particleProgram() { return fixed(particle, kParticleVS, kParticleFS, "particle"); }

    // Returns the mesh's GL buffers, filling them when the mesh is new or its version has changed,
    // and null when there is nothing to draw. The returned pointer stays good until purge or
    // shutdown removes the entry.
    const GpuMesh* upload(const std::shared_ptr<const Mesh>& m) {
        if (!m || m->triangles().empty()) return nullptr;
        GpuMesh& g = meshes[m.get()];
        // If the former owner of this address has died, lock gives null, which differs from m, and
        // the data is uploaded anew even when the version numbers happen to agree. The existing GL
        // objects are reused in that case.
        auto alive = g.source.lock();
        if (alive == m && g.version == m->version()) return &g;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(1, &g.vbo);
            glGenBuffers(1, &g.ebo);
        }
        g.source = m;
        g.version = m->version();
        // Packed for the driver, which keeps its own copy of every buffer: positions and texture
        // coordinates as floats, normals as 10:10:10:2, vertex colours (only for meshes that have
        // them; the others read the constant white) as bytes unless one is outside 0..1.
        const auto& colors = m->colors();
        const size_t n = m->vertices().size();
        // Colours count only when there is one for each vertex; a list of another length is
        // ignored.
        const bool colored = colors.size() == n && n > 0;
        // A NaN component fails these comparisons as well, so such a mesh keeps its colours as
        // floats and no NaN is converted to a byte.
        const bool byteColors = colored && std::all_of(colors.begin(), colors.end(), [](const Color& c) {
            return c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1 && c.a >= 0 && c.a <= 1;
        });
        // 12 bytes of position, 4 of packed normal and 8 of texture coordinates make 24; colours
        // bring it to 28 as bytes or 40 as floats. The offsets in the glVertexAttribPointer calls
        // below have to follow this layout.
        const size_t stride = 24 + (colored ? (byteColors ? 4 : 16) : 0);
        std::vector<uint8_t> data(n * stride);
        for (size_t i = 0; i < n; ++i) {
            uint8_t* v = data.data() + i * stride;
            // A normal list that is too short is filled up with straight up, and missing texture
            // coordinates with zero, so the reads stay inside the lists.
            const Vector3 n3 = i < m->normals().size() ? m->normals()[i] : Vector3(0, 1, 0);
            const Vector2 uv = i < m->uv().size() ? m->uv()[i] : Vector2(0.f);
            const uint32_t packed = packNormal(n3);
            std::memcpy(v, &m->vertices()[i], 12);
            std::memcpy(v + 12, &packed, 4);
            std::memcpy(v + 16, &uv, 8);
            if (byteColors) {
                const Color& c = colors[i];
                for (int k = 0; k < 4; ++k) v[24 + k] = static_cast<uint8_t>(std::lround((&c.r)[k] * 255.f));
            } else if (colored) {
                std::memcpy(v + 24, &colors[i], 16);
            }
        }
        // Indices as 16 bits wherever every vertex can be reached with them.
        const auto& tris = m->triangles();
        // The highest index is n - 1, so 65536 vertices still fit: 65535 is the largest 16-bit
        // value.
        g.indexType = n <= 65536 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        const size_t indexBytes = tris.size() * (g.indexType == GL_UNSIGNED_SHORT ? 2 : 4);
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size()), data.data(), GL_STATIC_DRAW);
        // The element buffer binding is part of the vertex array's state, so this must come after
        // glBindVertexArray; drawing later needs the vertex array alone.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        if (g.indexType == GL_UNSIGNED_SHORT) {
            std::vector<uint16_t> shorts(tris.begin(), tris.end());
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), shorts.data(), GL_STATIC_DRAW);
        } else {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), tris.data(), GL_STATIC_DRAW);
        }
        const auto bytes = static_cast<GLsizei>(stride);
        for (int a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(0));
        glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, bytes, reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(16));
        if (colored) {
            glEnableVertexAttribArray(3);
            if (byteColors) glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, bytes, reinterpret_cast<void*>(24));
            else glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(24));
        } else {
            // The same vertex array may have held a coloured version of this mesh. Left enabled,
            // attribute 3 would go on reading the buffer with the old layout instead of taking the
            // constant colour.
            glDisableVertexAttribArray(3);
        }
        glBindVertexArray(0);
        g.count = static_cast<GLsizei>(tris.size());
        g.bytes = static_cast<long>(data.size() + indexBytes);
        return &g;
    }

    // Frees the GL copies of meshes that no longer exist and the pictures of cameras that have
    // stopped blurring. It invalidates pointers returned by upload, so it must not run between
    // gathering the draw items and drawing them.
    void purge() {
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (it->second.source.expired()) {
                glDeleteVertexArrays(1, &it->second.vao);
                glDeleteBuffers(1, &it->second.vbo);
                glDeleteBuffers(1, &it->second.ebo);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = history.begin(); it != history.end();) {
            // A picture last used in frame 100 is kept up to frame 102 and dropped from 103 on.
            // Going by the frame number means the camera pointer is not followed, so the camera
            // itself may be gone already.
            if (frame - it->second.lastFrame > 2) {
                it->second.target.destroy();
                it = history.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Makes the shadow map size x size texels; 0 frees it. Like Target::ensure it leaves the new
    // framebuffer bound only when it had to build one.
    void ensureShadow(int size) {
        if (size == shadowSize) return;
        if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
        if (shadowTex) glDeleteTextures(1, &shadowTex);
        shadowFbo = shadowTex = 0;
        shadowSize = size;
        if (size <= 0) return;
        glGenTextures(1, &shadowTex);
        glBindTexture(GL_TEXTURE_2D, shadowTex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Makes a lookup return the result of comparing a reference depth with the stored one, as
        // sampler2DShadow needs. With GL_LEQUAL the result is 1 for lit, and linear filtering
        // blends neighbouring results into a softer edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        // A framebuffer with depth alone needs its draw and read buffers switched off, since it
        // has no colour attachment for them to name.
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
// Deletes no GL objects; that is left to shutdown, which needs the context that a destructor
// cannot count on.
GlRenderer::~GlRenderer() = default;

bool GlRenderer::init(std::string& why) {
    Impl& I = *impl_;
    // The variant with every part in it: if it builds, the smaller ones do. It is let go at once
    // and built again only if a draw needs every part.
    constexpr unsigned kAllParts = kTextured | kShadowed | kLocalLights | kFogExp2;
    // A failure here is reported through why and stops init before any other GL object is made.
    if (!I.meshProgram(kAllParts, &why)) return false;
    glDeleteProgram(I.meshPrograms[kAllParts].id);
    // Clears the cached uniform locations along with the id, so a later build of this variant
    // looks them up afresh.
    I.meshPrograms[kAllParts] = {};
    glGetIntegerv(GL_MAX_SAMPLES, &I.maxSamples);
    glGenVertexArrays(1, &I.emptyVao);
    glGenTextures(1, &I.white);
    const uint32_t px = 0xffffffffu;
    glBindTexture(GL_TEXTURE_2D, I.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenVertexArrays(1, &I.particleVao);
    glGenBuffers(1, &I.particleVbo);
    glBindVertexArray(I.particleVao);
    // glVertexAttribPointer records the buffer bound at the time of the call, so the buffer is
    // bound first. Later draws can then refill it with glBufferData and need not describe the
    // layout again.
    glBindBuffer(GL_ARRAY_BUFFER, I.particleVbo);
    for (int a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    // A particle vertex is nine floats, 36 bytes: position at 0, texture coordinates at 12, colour
    // at 20. The particle and motion-blur draws fill the buffer in this order.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(20));
    glBindVertexArray(0);
    return true;
}

// Frees every GL object and returns the fields to their empty state, so a second call finds
// nothing to delete and init can be run again. It also clears the failed marks, which lets a new
// context try each program once more.
void GlRenderer::shutdown() {
    Impl& I = *impl_;
    for (auto& [k, g] : I.meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    I.meshes.clear();
    for (auto& [k, t] : I.textures) glDeleteTextures(1, &t);
    I.textures.clear();
    I.textureBytes = 0;
    for (Program* p : {&I.depth, &I.sky, &I.particle}) {
        if (p->id) glDeleteProgram(p->id);
        *p = {};
    }
    for (Program& p : I.meshPrograms) {
        if (p.id) glDeleteProgram(p.id);
        p = {};
    }
    I.scene.destroy();
    I.resolved.destroy();
    for (auto& [k, h] : I.history) h.target.destroy();
    I.history.clear();
    I.ensureShadow(0);
    if (I.white) glDeleteTextures(1, &I.white);
    if (I.emptyVao) glDeleteVertexArrays(1, &I.emptyVao);
    if (I.particleVao) glDeleteVertexArrays(1, &I.particleVao);
    if (I.particleVbo) glDeleteBuffers(1, &I.particleVbo);
    I.white = I.emptyVao = I.particleVao = I.particleVbo = 0;
}

// Lends out the particle program, building it if needed; 0 when it cannot be built. The Impl keeps
// ownership. Uniforms that a borrower sets stay in the program, which the renderer copes with by
// setting its own before each use.
unsigned GlRenderer::texturedProgram() {
    Program* p = impl_->particleProgram();
    return p ? p->id : 0;
}

// Textures, meshes and targets are estimates in bytes, with 4 bytes for each shadow-map texel;
// programs is a count of those currently built.
RenderMemory GlRenderer::memory() const {
    const Impl& I = *impl_;
    RenderMemory m;
    m.textures = I.textureBytes;
    for (const auto& [k, g] : I.meshes) m.meshes += g.bytes;
    m.targets = I.scene.bytes() + I.resolved.bytes() + static_cast<long>(I.shadowSize) * I.shadowSize * 4;
    for (const auto& [k, h] : I.history) m.targets += h.target.bytes();
    for (const Program* p : {&I.depth, &I.sky, &I.particle}) m.programs += p->id ? 1 : 0;
    for (const Program& p : I.meshPrograms) m.programs += p.id ? 1 : 0;
    return m;
}

// Frees what the next frame can make again: textures, the shadow map, motion-blur pictures and the
// buffers of dead meshes. Programs and the buffers of living meshes stay. Returns the number of
// textures deleted.
long GlRenderer::dropCaches() {
    Impl& I = *impl_;
    long n = 0;
    for (auto& [name, t] : I.textures) {
        // Missing textures all share white, which the renderer goes on using, so it is neither
        // deleted nor counted.
        if (t != I.white) {
            glDeleteTextures(1, &t);
            ++n;
        }
    }
    I.textures.clear();
    I.textureBytes = 0;
    // A name that is still missing is searched for again at its next use and earns a new warning.
    I.missingLogged.clear();
    I.frame += 3;  // every motion-blur picture counts as stale
    I.purge();
    I.ensureShadow(0);
    return n;
}

// Returns the texture for a name, loading it on first use; white for an empty name or a picture
// that cannot be loaded. The renderer keeps ownership. Loading changes the binding on the active
// texture unit.
unsigned GlRenderer::texture(const std::string& name) {
    Impl& I = *impl_;
    if (name.empty()) return I.white;
    auto it = I.textures.find(name);
    if (it != I.textures.end()) return it->second;
    namespace fs = std::filesystem;
    // The first of these that is a file and decodes is taken: the name as given under textures,
    // then with .png added, then as a path of its own.
    std::vector<fs::path> tries = {assetsDir() / "textures" / name, assetsDir() / "textures" / (name + ".png"), fs::path(name)};
    int w = 0, h = 0, n = 0;
    unsigned char* px = nullptr;
    for (auto& p : tries) {
        std::error_code ec;
        // The overload with an error code reports an unreadable path as false instead of throwing.
        if (!fs::is_regular_file(p, ec)) continue;
        // The 4 asks for RGBA whatever the file holds, matching the upload format below; n
        // receives the file's own channel count and is not used.
        px = stbi_load(p.string().c_str(), &w, &h, &n, 4);
        if (px) break;
    }
    GLuint tex = I.white;
    if (px) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        stbi_image_free(px);
        // For a 256 x 256 picture: 262144 bytes for the top level, times 4 / 3, is 349525.
        I.textureBytes += static_cast<long>(w) * h * 4 * 4 / 3;  // the mipmaps add a third
    } else if (I.missingLogged.insert(name).second) {
        log::warn("texture '{}' not found under {}", name, (assetsDir() / "textures").string());
    }
    // Failures are stored too; otherwise a missing texture would search the disk for each item in
    // each frame.
    I.textures[name] = tex;
    return tex;
}

// Renders one frame into the window's framebuffer. width and height are the window's size in
// pixels; the scene itself is drawn at that size times the quality level's renderScale.
void GlRenderer::renderWorld(World& world, int width, int height) {
    Impl& I = *impl_;
    stats_ = {};
    ++I.frame;
    // Has to come before the items are gathered, since they hold pointers into the mesh map.
    if (I.frame % 120 == 0) I.purge();
    // A minimised window can report zero, which would give empty targets and a division by zero in
    // sx and sy.
    width = std::max(width, 1);
    height = std::max(height, 1);

    const QualityLevel& q = QualitySettings::current();
    const int tw = std::max(1, static_cast<int>(std::lround(width * q.renderScale)));
    const int th = std::max(1, static_cast<int>(std::lround(height * q.renderScale)));
    // Taken from the rounded size rather than from renderScale, so a camera rectangle that spans
    // the window ends exactly at the target's edge.
    const float sx = static_cast<float>(tw) / static_cast<float>(width);
    const float sy = static_cast<float>(th) / static_cast<float>(height);
    // A level may ask for more samples than the context has (ES 3.0 promises only 4).
    const int msaa = std::min(q.msaaSamples, I.maxSamples);
    I.scene.ensure(tw, th, msaa, true);
    // Multisampled colour cannot be scaled while it is being resolved, so it needs a
    // single-sampled target in between; without multisampling that memory is given back.
    if (msaa > 0) I.resolved.ensure(tw, th, 0, false);
    else I.resolved.destroy();

    glBindFramebuffer(GL_FRAMEBUFFER, I.scene.fbo);
    glViewport(0, 0, tw, th);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    // glClear obeys the depth mask and the scissor, so both are reset before this clear of the
    // whole target. Areas that no camera covers stay black.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Game triangles run clockwise seen from the front (left-handed world).
    glFrontFace(GL_CW);

    // What is drawn, gathered once for every camera.
    std::vector<DrawItem> items;
    for (MeshRenderer* r : world.findObjectsOfType<MeshRenderer>()) {
        // Renderers that belong to a static batch add no item here; the batches are added below.
        if (r->staticBatch() >= 0) continue;
        auto* f = r->gameObject().GetComponent<MeshFilter>();
        if (!f) continue;
        auto m = f->sharedMesh();
        const GpuMesh* g = I.upload(m);
        if (!g) continue;
        const glm::mat4 model = r->transform().localToWorldMatrix();
        items.push_back({g, model, &r->material, r->castShadows, 0.f, transformBounds(m->bounds(), model), r->gameObject().layer()});
    }
    auto& batches = world.service<RenderScene>();
    batches.refreshBatches();
    for (auto& b : batches.batches()) {
        const GpuMesh* g = I.upload(b.mesh);
        if (!g) continue;
        // The identity matrix and the untransformed bounds mean that a batch's vertices are
        // already in world space.
        items.push_back({g, glm::mat4(1.f), &b.material, b.castShadows, 0.f, b.mesh->bounds(), b.layer});
    }

    // Lights.
    Light* sun = nullptr;
    std::vector<Light*> locals;
    for (Light* l : world.findObjectsOfType<Light>()) {
        if (l->type == LightType::Directional) {
            // The brightest directional light is the sun; with equal intensities the first one
            // found stays.
            if (!sun || l->intensity > sun->intensity) sun = l;
        } else if (l->intensity > 0 && l->range > 0) {
            locals.push_back(l);  // a dark lamp (a brake light off) takes none of the few slots
        }
    }
    const RenderSettings& rs = RenderSettings::current();

    // The directional light's shadow map, around the main camera.
    glm::mat4 lightViewProj(1.f);
    bool useShadow = false;
    Camera* mainCam = Camera::main();
    const std::vector<Camera*> cams = Camera::allCameras();
    // Without a main camera the first active one decides where the shadows lie. The map is shared
    // by all cameras, so a camera looking elsewhere sees surfaces beyond it as lit.
    if (!mainCam && !cams.empty()) mainCam = cams.front();
    // depthProgram stands last so that the program is not built until a frame really needs
    // shadows. If it does not build, the frame is drawn without them.
    if (sun && sun->shadows && q.shadowResolution > 0 && mainCam && I.depthProgram()) {
        I.ensureShadow(q.shadowResolution);
        const float dist = 60.f;
        // The map is centred 24 units ahead of the camera (60 * 0.4), because what lies behind it
        // is mostly out of view.
        const Vector3 focus = mainCam->transform().position() + mainCam->transform().forward() * (dist * 0.4f);
        Vector3 dir = glm::normalize(sun->transform().forward());
        // lookAt needs an up vector that is not parallel to the view direction; for a sun almost
        // straight overhead the y axis would be, so z takes over.
        const Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
        const glm::mat4 view = glm::lookAt(focus - dir * 150.f, focus, up);
        // Covers a square of 72 units (36 to each side). The eye sits 150 units back with a depth
        // range of 1 to 300, so casters well above the focus and ground well below it are both
        // included. At 1024 texels, one texel is about 0.07 units wide.
        const glm::mat4 proj = glm::ortho(-dist * 0.6f, dist * 0.6f, -dist * 0.6f, dist * 0.6f, 1.f, 300.f);
        lightViewProj = proj * view;
        glBindFramebuffer(GL_FRAMEBUFFER, I.shadowFbo);
        glViewport(0, 0, I.shadowSize, I.shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depth slightly away from the light, more on steep slopes, so that a
        // lit surface does not shadow itself. It works together with the fixed bias in the mesh
        // shader.
        glPolygonOffset(1.5f, 3.f);
        glUseProgram(I.depth.id);
        glUniformMatrix4fv(I.depth.loc("uViewProj"), 1, GL_FALSE, &lightViewProj[0][0]);
        const Frustum fr(lightViewProj);
        for (auto& it : items) {
            // Blended materials cast no shadow, because the depth map can only record full cover.
            if (!it.castShadows || it.material->isBlended()) continue;
            if (!fr.visible(it.worldBounds.center, glm::length(it.worldBounds.extents))) continue;
            glUniformMatrix4fv(I.depth.loc("uModel"), 1, GL_FALSE, &it.model[0][0]);
            glBindVertexArray(it.mesh->vao);
            glDrawElements(GL_TRIANGLES, it.mesh->count, it.mesh->indexType, nullptr);
            ++stats_.shadowDrawCalls;
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        useShadow = true;
    }

    // Particles, gathered once.
    std::vector<ParticleSystem*> systems = world.findObjectsOfType<ParticleSystem>();

    for (Camera* cam : cams) {
        const ViewRect pr = cam->pixelRect();
        const int vx = static_cast<int>(std::lround(pr.x * sx)), vy = static_cast<int>(std::lround(pr.y * sy));
        // Both edges are rounded and subtracted, rather than the width rounded by itself, so
        // neighbouring views meet without a gap or overlap. At scale 0.75, a view from 333 to 667
        // runs from 250 to 500, 250 pixels; its width alone, 250.5, would round to 251 and reach
        // into the next view.
        const int vw = static_cast<int>(std::lround((pr.x + pr.width) * sx)) - vx;
        const int vh = static_cast<int>(std::lround((pr.y + pr.height) * sy)) - vy;
        if (vw <= 0 || vh <= 0) continue;
        ++stats_.cameras;
        glBindFramebuffer(GL_FRAMEBUFFER, I.scene.fbo);
        glViewport(vx, vy, vw, vh);
        // The viewport does not limit glClear, so the scissor is what keeps one camera's clear out
        // of another's picture.
        glScissor(vx, vy, vw, vh);
        glEnable(GL_SCISSOR_TEST);
        const glm::mat4 viewProj = cam->projectionMatrix() * cam->worldToCameraMatrix();
        switch (cam->clearFlags) {
            case CameraClearFlags::SolidColor: {
                const Color& c = cam->backgroundColor;
                glClearColor(c.r, c.g, c.b, 1.f);
                glDepthMask(GL_TRUE);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            }
            case CameraClearFlags::Skybox:  // the sky is drawn behind the opaque meshes, below
            case CameraClearFlags::Depth:
                glDepthMask(GL_TRUE);
                glClear(GL_DEPTH_BUFFER_BIT);
                break;
            case CameraClearFlags::Nothing:
                break;
        }

        glEnable(GL_DEPTH_TEST);
        // The sky is drawn at depth 1, equal to the cleared value, and would fail the default
        // GL_LESS everywhere.
        glDepthFunc(GL_LEQUAL);
        glVertexAttrib4f(3, 1.f, 1.f, 1.f, 1.f);  // the colour of meshes without vertex colours
        const Vector3 camPos = cam->transform().position();
        const Vector3 sunDir = sun ? glm::normalize(sun->transform().forward()) : Vector3(0, -1, 0);
        const glm::vec3 sunColor = sun ? rgb(sun->color) * sun->intensity : glm::vec3(0.f);
        glActiveTexture(GL_TEXTURE1);
        // The shadow map stays on unit 1 for the whole camera; unit 0 is made active again because
        // the texture binds that follow go to the active unit.
        glBindTexture(GL_TEXTURE_2D, useShadow ? I.shadowTex : 0);
        glActiveTexture(GL_TEXTURE0);
        // The nearest point and spot lights.
        std::sort(locals.begin(), locals.end(), [&](Light* a, Light* b) {
            return glm::length(a->transform().position() - camPos) < glm::length(b->transform().position() - camPos);
        });
        // Eight is the length of the light arrays in the mesh shader; the arrays here and the loop
        // there have to change with it.
        const int nl = std::min<int>(8, static_cast<int>(locals.size()));
        glm::vec4 lp[8], lc[8], ld[8];
        for (int i = 0; i < nl; ++i) {
            Light* l = locals[i];
            // w carries the range. The shader fades by (1 - distance / range) squared: with a
            // range of 10, a light 5 units away keeps 0.25. The lower limit keeps that division
            // away from zero.
            lp[i] = glm::vec4(l->transform().position(), std::max(l->range, 1e-3f));
            // w carries the kind of light, and the shader treats anything above 1.5 as a spot.
            lc[i] = glm::vec4(rgb(l->color) * l->intensity, l->type == LightType::Spot ? 2.f : 1.f);
            // w is the cosine of half the cone angle, ready to compare with a dot product. A 60
            // degree spot gives cos 30 = 0.866; the light begins there and is full at 0.916, 0.05
            // further in.
            ld[i] = glm::vec4(glm::normalize(l->transform().forward()), std::cos(l->spotAngle * 0.5f * mathf::Deg2Rad));
        }
        const unsigned camFeatures = (useShadow ? kShadowed : 0u) | (nl > 0 ? kLocalLights : 0u) |
                                     (!rs.fog ? 0u : rs.fogMode == FogMode::Linear ? kFogLinear : kFogExp2);
        // A program gets this camera's uniforms the first time it is used for the camera.
        bool prepared[kMeshVariants] = {};
        // The mesh program in use, to save repeated glUseProgram calls. Code that binds another
        // program and then draws meshes has to reset it.
        Program* current = nullptr;
        auto useMeshProgram = [&](unsigned features) -> Program* {
            Program* P = I.meshProgram(features);
            if (!P) return nullptr;
            if (P != current) glUseProgram(P->id);
            current = P;
            if (prepared[features]) return P;
            prepared[features] = true;
            // GL keeps uniform values in the program object, so they survive a switch to another
            // program and back and need setting once per camera. Names a variant lacks resolve to
            // -1 and are ignored.
            glUniformMatrix4fv(P->loc("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
            glUniformMatrix4fv(P->loc("uLightViewProj"), 1, GL_FALSE, &lightViewProj[0][0]);
            glUniform3fv(P->loc("uCamPos"), 1, &camPos[0]);
            glUniform3fv(P->loc("uAmbient"), 1, &rgb(rs.ambientLight)[0]);
            glUniform3fv(P->loc("uDirDir"), 1, &sunDir[0]);
            glUniform3fv(P->loc("uDirColor"), 1, &sunColor[0]);
            glUniform1f(P->loc("uShadowTexel"), useShadow ? 1.f / static_cast<float>(I.shadowSize) : 0.f);
            glUniform1i(P->loc("uTex"), 0);
            glUniform1i(P->loc("uShadow"), 1);
            glUniform1i(P->loc("uNumLights"), nl);
            if (nl) {
                glUniform4fv(P->loc("uLightPos"), nl, &lp[0][0]);
                glUniform4fv(P->loc("uLightColor"), nl, &lc[0][0]);
                glUniform4fv(P->loc("uLightDir"), nl, &ld[0][0]);
            }
            glUniform3fv(P->loc("uFogColor"), 1, &rgb(rs.fogColor)[0]);
            // y is the density for exponential fog, z and w the start and end for linear fog; the
            // shader does not read x. With linear fog from 20 to 100, a point at 60 gives (100 -
            // 60) / 80 = 0.5, half fog colour.
            glUniform4f(P->loc("uFog"), 0.f, rs.fogDensity, rs.fogStartDistance, rs.fogEndDistance);
            return P;
        };

        struct Queued {
            DrawItem* item;
            unsigned features;
            GLuint tex;
        };
        const Frustum fr(viewProj);
        std::vector<Queued> opaque, blended;
        for (auto& it : items) {
            if (!cam->drawsLayer(it.layer)) continue;
            // The length of the half-sizes is the radius of the sphere around the whole box, so
            // nothing inside the box is culled wrongly.
            if (!fr.visible(it.worldBounds.center, glm::length(it.worldBounds.extents))) continue;
            it.distance = glm::length(it.worldBounds.center - camPos);
            const GLuint tex = texture(it.material->texture);
            // An item whose texture is white takes the variant without sampling; multiplying by
            // white would give the same colour at a higher cost. A missing texture therefore ends
            // up in the untextured variant too.
            const Queued q{&it, camFeatures | (tex != I.white ? kTextured : 0u), tex};
            (it.material->isBlended() ? blended : opaque).push_back(q);
        }
        // Opaque meshes by program, then near to far so hidden pixels fail the depth test
        // before they are shaded; blended ones far to near.
        std::sort(opaque.begin(), opaque.end(), [](const Queued& a, const Queued& b) {
            return a.features != b.features ? a.features < b.features : a.item->distance < b.item->distance;
        });
        // Blending depends on order, so these are not grouped by program. The stable sort keeps
        // items at equal distance in the order they were gathered, so they do not swap places and
        // flicker.
        std::stable_sort(blended.begin(), blended.end(), [](const Queued& a, const Queued& b) { return a.item->distance > b.item->distance; });
        auto draw = [&](const Queued& q) {
            Program* P = useMeshProgram(q.features);
            if (!P) return;
            const DrawItem& it = *q.item;
            const Material& m = *it.material;
            glUniformMatrix4fv(P->loc("uModel"), 1, GL_FALSE, &it.model[0][0]);
            // The inverse transpose keeps normals at right angles to surfaces under uneven scale:
            // stretching x by 2 scales a normal's x by 0.5. The shader normalises the result.
            const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
            glUniformMatrix3fv(P->loc("uNormalMat"), 1, GL_FALSE, &nm[0][0]);
            glUniform4f(P->loc("uColor"), m.color.r, m.color.g, m.color.b, m.color.a);
            glUniform3f(P->loc("uEmission"), m.emission.r, m.emission.g, m.emission.b);
            if (q.features & kTextured) {
                glUniform2f(P->loc("uTexOffset"), m.textureOffset.x, m.textureOffset.y);
                glUniform2f(P->loc("uTexScale"), m.textureScale.x, m.textureScale.y);
            }
            glBindTexture(GL_TEXTURE_2D, q.tex);
            glBindVertexArray(it.mesh->vao);
            glDrawElements(GL_TRIANGLES, it.mesh->count, it.mesh->indexType, nullptr);
            ++stats_.drawCalls;
            stats_.triangles += it.mesh->count / 3;
        };
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        for (const Queued& q : opaque) draw(q);
        // The sky's triangle runs counter-clockwise, which counts as the back under GL_CW, so with
        // culling on it would vanish.
        glDisable(GL_CULL_FACE);
        if (cam->clearFlags == CameraClearFlags::Skybox && I.skyProgram()) {
            // At the far plane, so only the pixels no opaque mesh covered are shaded.
            glDepthMask(GL_FALSE);
            glUseProgram(I.sky.id);
            // The sky has replaced the bound program. Without this, a blended mesh using the same
            // program as the last opaque one would skip glUseProgram and draw with the sky's.
            current = nullptr;
            const glm::mat4 inv = glm::inverse(viewProj);
            glUniformMatrix4fv(I.sky.loc("uInvViewProj"), 1, GL_FALSE, &inv[0][0]);
            glUniform3fv(I.sky.loc("uTop"), 1, &rgb(rs.skyTopColor)[0]);
            // With fog on, the horizon takes the fog's colour, so distant meshes fade into the sky
            // instead of standing out against it.
            glUniform3fv(I.sky.loc("uHorizon"), 1, &rgb(rs.fog ? rs.fogColor : rs.skyHorizonColor)[0]);
            glUniform3fv(I.sky.loc("uGround"), 1, &rgb(rs.skyGroundColor)[0]);
            glBindVertexArray(I.emptyVao);
            // The vertex shader turns the ids 0, 1 and 2 into (-1, -1), (3, -1) and (-1, 3), one
            // triangle large enough to cover the whole view.
            glDrawArrays(GL_TRIANGLES, 0, 3);
            ++stats_.drawCalls;
        }
        glEnable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Blended surfaces are still hidden by nearer opaque ones but write no depth of their own,
        // so they do not cut away what is drawn after them.
        glDepthMask(GL_FALSE);
        for (const Queued& q : blended) draw(q);
        glDisable(GL_CULL_FACE);

        // Particles: camera-facing quads, one draw per system.
        const Vector3 right = cam->transform().right(), up = cam->transform().up();
        std::vector<float> verts;
        bool particleReady = false;
        const Vector3 viewDir = cam->transform().forward();
        for (ParticleSystem* ps : systems) {
            if (ps->particles().empty() || !cam->drawsLayer(ps->gameObject().layer())) continue;
            // Done at the first system that has something to draw, so a view without particles
            // neither builds nor binds the program.
            if (!particleReady) {
                if (!I.particleProgram()) break;
                glUseProgram(I.particle.id);
                glUniformMatrix4fv(I.particle.loc("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
                glUniform1i(I.particle.loc("uTex"), 0);
                particleReady = true;
            }
            // The list is refilled for each system but keeps its memory, which saves allocations.
            verts.clear();
            for (auto& p : ps->particles()) {
                const float t = mathf::Clamp01(p.age / p.lifetime);
                const Color& a = ps->startColor;
                const Color& b = ps->endColor;
                const float c[4] = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
                const float size = ps->sizeAt(p);
                Vector3 rx = right * (size * 0.5f), uy = up * (size * 0.5f);
                if (ps->stretch > 0) {
                    // A streak along the motion as seen on screen.
                    const Vector3 across = p.velocity - viewDir * glm::dot(p.velocity, viewDir);
                    // Motion towards or away from the camera has been taken out, so a particle
                    // flying straight at it has no length here and keeps its square shape.
                    const float len = glm::length(across);
                    if (len > 1e-4f) {
                        const Vector3 along = across / len;
                        // Half the streak's length: a particle of size 0.2 moving at 10 across the
                        // view with a stretch of 0.1 gives 0.1 + 0.5 = 0.6, a streak 1.2 long. The
                        // width stays at size.
                        uy = along * (size * 0.5f + len * ps->stretch * 0.5f);
                        rx = glm::normalize(glm::cross(viewDir, along)) * (size * 0.5f);
                    }
                }
                const Vector3 corners[4] = {p.position - rx - uy, p.position + rx - uy, p.position + rx + uy, p.position - rx + uy};
                const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                // Two triangles that share the diagonal from corner 0 to corner 2. Each vertex is
                // written out in full, since the buffer is drawn without indices.
                for (int k : {0, 1, 2, 0, 2, 3}) {
                    verts.insert(verts.end(), {corners[k].x, corners[k].y, corners[k].z, uv[k][0], uv[k][1], c[0], c[1], c[2], c[3]});
                }
            }
            // Additive particles leave the background at full strength and only brighten it; the
            // others cover it by their alpha.
            glBlendFunc(GL_SRC_ALPHA, ps->additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            // Without a texture the quad samples plain white, and the soft fade is what gives the
            // particle its round shape.
            glUniform1i(I.particle.loc("uSoft"), ps->texture.empty() ? 1 : 0);
            glBindTexture(GL_TEXTURE_2D, texture(ps->texture));
            glBindVertexArray(I.particleVao);
            glBindBuffer(GL_ARRAY_BUFFER, I.particleVbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size() / 9));
            ++stats_.drawCalls;
            stats_.particles += ps->particleCount();
        }
        // The depth mask has to be on again for the next camera's clear.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);

        // Motion blur: this camera's picture mixed with its last one.
        MotionBlur* mb = cam->gameObject().GetComponent<MotionBlur>();
        if (mb && mb->isActiveAndEnabled() && mb->blend() > 0) {
            auto& h = I.history[cam];
            h.lastFrame = I.frame;
            // Read before ensure, which changes the size. A rebuilt target holds undefined
            // contents and must not be mixed in until a picture has been stored.
            const bool resized = h.target.w != tw || h.target.h != th;
            h.target.ensure(tw, th, 0, false);
            if (resized) h.valid = false;
            // The scissor would also limit the blit further down; the next camera switches it on
            // again with its own rectangle.
            glDisable(GL_SCISSOR_TEST);
            if (h.valid && I.particleProgram()) {
                // The last picture laid over this one with the blend as its opacity: the same mix
                // as a two-texture pass, without a copy of this picture or a program of its own.
                glBindFramebuffer(GL_FRAMEBUFFER, I.scene.fbo);
                glViewport(vx, vy, vw, vh);
                glDisable(GL_DEPTH_TEST);
                glEnable(GL_BLEND);
                // Mixes the colour by the source's alpha and leaves the target's alpha as it is.
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
                glUseProgram(I.particle.id);
                const glm::mat4 identity(1.f);
                glUniformMatrix4fv(I.particle.loc("uViewProj"), 1, GL_FALSE, &identity[0][0]);
                glUniform1i(I.particle.loc("uTex"), 0);
                glUniform1i(I.particle.loc("uSoft"), 0);
                // The stored picture covers the whole target, so the quad samples just this
                // camera's part of it, at the very place where it was drawn.
                const float u0 = float(vx) / tw, v0 = float(vy) / th, u1 = float(vx + vw) / tw, v1 = float(vy + vh) / th;
                const float a = mb->blend();
                const float quad[6][9] = {{-1, -1, 0, u0, v0, 1, 1, 1, a}, {1, -1, 0, u1, v0, 1, 1, 1, a}, {1, 1, 0, u1, v1, 1, 1, 1, a},
                                          {-1, -1, 0, u0, v0, 1, 1, 1, a}, {1, 1, 0, u1, v1, 1, 1, 1, a}, {-1, 1, 0, u0, v1, 1, 1, 1, a}};
                glBindTexture(GL_TEXTURE_2D, h.target.color);
                glBindVertexArray(I.particleVao);
                glBindBuffer(GL_ARRAY_BUFFER, I.particleVbo);
                glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
                glDrawArrays(GL_TRIANGLES, 0, 6);
                ++stats_.drawCalls;
                glDisable(GL_BLEND);
                glEnable(GL_DEPTH_TEST);
            }
            // The picture is stored after mixing, so older frames linger and fade: with a blend of
            // 0.5 and a stored alpha of 1, a frame's share goes from 0.5 to 0.25 to 0.125. In the
            // first frame nothing is mixed and the picture is stored as it is.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, I.scene.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, h.target.fbo);
            glBlitFramebuffer(vx, vy, vx + vw, vy + vh, vx, vy, vx + vw, vy + vh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            h.valid = true;
        }
    }
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);

    // Show the target in the window.
    GLuint src = I.scene.fbo;
    if (msaa > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, I.scene.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, I.resolved.fbo);
        // Source and destination rectangles are the same, as a resolve requires; scaling to the
        // window is left to the next blit.
        glBlitFramebuffer(0, 0, tw, th, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        src = I.resolved.fbo;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // At equal size the pixels are copied exactly; otherwise linear filtering smooths the scaling.
    glBlitFramebuffer(0, 0, tw, th, 0, 0, width, height, GL_COLOR_BUFFER_BIT, tw == width && th == height ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Reads the window's framebuffer into rgba, four bytes per pixel with the top row first. Returns
// false for an empty size or a GL error.
bool GlRenderer::readPixels(int width, int height, std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0) return false;
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    // Errors left by earlier calls are cleared first, so the check after glReadPixels reports that
    // call alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Rows must follow each other without padding, since both the buffer's size and the flip below
    // count width * 4 bytes per row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // GL rows run bottom to top.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in and stops at half: with 5 rows, 0 and 4 change places, then 1
    // and 3, and row 2 stays where it is.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + y * row;
        uint8_t* b = rgba.data() + (height - 1 - y) * row;
        std::copy(a, a + row, tmp.begin());
        std::copy(b, b + row, a);
        std::copy(tmp.begin(), tmp.end(), b);
    }
    // Blending leaves varying alpha in the framebuffer; without this a saved picture could be
    // partly see-through.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return true;
}

}  // namespace zel
