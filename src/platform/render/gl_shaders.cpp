// The renderer's shader sources, compiled and linked here (see gl_shaders.h).
#include "platform/render/gl_shaders.h"

#include "platform/render/shader_prelude.h"

namespace zel::gl {

// Only the values a variant's fragment shader reads are passed on: each one costs the software
// rasteriser memory for every triangle of the frame and work for every pixel.
const char* const kMeshVS = R"(layout(location = 0) in vec3 aPos;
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
const char* const kMeshFS = R"(in vec3 vNormal;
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
#if FOG_MODE != 0 || SPECULAR
uniform vec3 uCamPos;
#endif
#if FOG_MODE != 0
uniform vec3 uFogColor;
uniform vec4 uFog;
#endif
#if SPECULAR
uniform vec4 uSpecular;  // the highlight's colour and the shininess
uniform float uReflection;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
#endif
void main() {
#if TEXTURED
    vec4 base = uColor * vColor * texture(uTex, vUV * uTexScale + uTexOffset);
#else
    vec4 base = uColor * vColor;
#endif
    vec3 n = normalize(vNormal);
    vec3 light = uAmbient;
    float lit = max(dot(n, -uDirDir), 0.0);
#if SHADOWS
    float shade = shadowFactor();
#else
    float shade = 1.0;
#endif
    light += uDirColor * (lit * shade);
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
#if SPECULAR
    // Blinn's half-way highlight of the sun, only on the side the sun lights, and the sky the
    // surface mirrors (the sky's own gradient above; darker soon below the horizon, the world
    // under it), in the highlight's colour, in place of most of the surface's own light.
    vec3 v = normalize(uCamPos - vWorld);
    vec3 h = normalize(v - uDirDir);
    vec3 r = reflect(-v, n);
    vec3 sky = r.y >= 0.0 ? mix(uSkyHorizon, uSkyTop, sqrt(r.y)) : uSkyHorizon * mix(1.0, 0.3, smoothstep(0.0, 0.12, -r.y));
    float bright = dot(sky, vec3(0.3, 0.59, 0.11));  // a metal mirrors in its own colour
    c = c * (1.0 - 0.75 * uReflection) + uSpecular.rgb * (bright * uReflection);
    c += uSpecular.rgb * uDirColor * (pow(max(dot(n, h), 0.0), uSpecular.w) * shade * step(0.0001, lit));
#endif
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

// Reads only location 0, the position, so a mesh's vertex array serves this pass unchanged. For
// shadowFactor() to compare like with like, `uViewProj` here must be the matrix the mesh shader
// gets as `uLightViewProj`. The bias against self-shadowing is applied there, not here.
const char* const kDepthVS = R"(layout(location = 0) in vec3 aPos;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPos, 1.0); }
)";
// The shadow framebuffer has its colour output switched off, so this white goes nowhere; what
// counts is the depth written by the fixed pipeline.
const char* const kDepthFS = R"(out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// The sky's view rays: both ends are linear in the screen position, so they are unprojected at
// the corners and interpolated rather than per pixel.
const char* const kSkyVS = R"(out vec4 vNear;
out vec4 vFar;
uniform mat4 uInvViewProj;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNear = uInvViewProj * vec4(p, -1.0, 1.0);
    vFar = uInvViewProj * vec4(p, 1.0, 1.0);
    gl_Position = vec4(p, 1.0, 1.0);
}
)";
// The division by w is left to each pixel because only the undivided ends interpolate linearly.
// Both halves of the gradient meet in `uHorizon` at dir.y = 0, so there is no seam. A dir.y of
// 0.25 gives 0.25^0.6, about 0.44 of the way to `uTop`; -0.25 gives 0.25^0.4, about 0.57 of the
// way to `uGround`. Choosing by sign also keeps the base of pow from being negative, where its
// result is undefined.
const char* const kSkyFS = R"(in vec4 vNear;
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

// There is no model matrix, so positions must arrive in the space `uViewProj` starts from. The
// three locations match the 36-byte vertex that GlRenderer::init() describes; a change to one
// needs the other changed too.
const char* const kParticleVS = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUV;
out vec4 vColor;
void main() { vUV = aUV; vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";
// With `uSoft` set, alpha fades from the centre of the texture square to a circle touching its
// edges: at (0.5, 0.5) the factor is 1, at (0.75, 0.5) it is 0.5, and at the edge and in the
// corners it is 0. The colour itself is not dimmed.
const char* const kParticleFS = R"(in vec2 vUV;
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

namespace {

// Returns a shader the caller must delete, or 0 with the stage and the driver's log in `why`; on
// success `why` is left alone.
GLuint compile(GLenum type, const char* body, std::string& why, const std::string& defines = {}) {
    // The defines come ahead of the body, so its #if lines see them; this is how one source gives
    // every mesh variant.
    const std::string text = withShaderPrelude(currentGlslDialect(), defines + body);
    // Points into `text`, which must therefore live until glShaderSource has copied it. The null
    // length there means the string ends at its zero byte.
    const char* src = text.c_str();
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    // Starts at 0, so a query that writes nothing counts as a failure.
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // A longer log is cut to fit, with its closing zero included.
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        why = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        // The log has to be fetched before this, as it goes with the shader.
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// Builds a program that the caller owns, or returns 0 with the reason in `why`. Shaders made on
// the way are released on every path. Attribute locations are fixed in the sources, so none need
// binding before the link.
GLuint link(const char* vs, const char* fs, std::string& why, const std::string& defines) {
    // Both stages get the same defines. The mesh shaders switch their outputs and inputs with the
    // same #if conditions, so differing defines could leave a fragment input without a vertex
    // output.
    GLuint v = compile(GL_VERTEX_SHADER, vs, why, defines);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, why, defines);
    // The vertex shader is already built at this point and would leak if only 0 were returned.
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
    // Released before the link result is looked at, so success and failure need no separate
    // clean-up. The linked program keeps its own executable and no longer needs them.
    glDetachShader(p, f);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    // Two stages that compile can still fail here, for instance when their interfaces do not match
    // or together exceed a limit of the driver.
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        why = std::string("program: ") + log;
        // The 0 returned next makes meshProgram() and fixed() mark the program as failed, so they
        // do not try again at every draw.
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace zel::gl
