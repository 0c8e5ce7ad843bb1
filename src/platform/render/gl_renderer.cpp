// The OpenGL renderer's set-up and tear-down, its textures, what it holds in the driver and the
// read-back of the window's pixels; a frame is drawn in gl_frame.cpp.
#include "platform/render/gl_renderer.h"

#include "platform/core/assets.h"
#include "platform/render/gl_renderer_impl.h"
#include "platform/render/image_file.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>

namespace zel {

void GlRenderer::Impl::purge() {
    for (auto it = meshes.begin(); it != meshes.end();) {
        // The map's key is a bare pointer that may dangle, so only the weak `source` tells whether
        // the mesh still lives. The driver objects are deleted first, because the names are lost
        // once the entry is erased.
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
        // A picture last drawn in frame 10 is kept through frame 12 and freed in frame 13.
        // dropCaches() relies on this limit when it moves `frame` on.
        if (frame - it->second.lastFrame > 2) {
            // Target has no destructor that frees driver objects, so erasing the entry without
            // this call would leak them.
            it->second.target.destroy();
            it = history.erase(it);
        } else {
            ++it;
        }
    }
}

// Keeps the map while the size is unchanged; otherwise the old one is freed before the new one is
// made, so the two are never held together. After a rebuild the new framebuffer and texture stay
// bound.
void GlRenderer::Impl::ensureShadow(int size) {
    if (size == shadowSize) return;
    if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
    if (shadowTex) glDeleteTextures(1, &shadowTex);
    shadowFbo = shadowTex = 0;
    // Recorded before the early return, so that a second call with 0 has nothing to do and
    // memory() counts no shadow map.
    shadowSize = size;
    if (size <= 0) return;
    glGenTextures(1, &shadowTex);
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // kMeshFS reads this texture through a sampler2DShadow, which needs the compare mode: a lookup
    // gives the result of reference <= stored depth, not the depth itself.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
    // There is no colour attachment, so drawing and reading colour are both switched off; desktop
    // GL 3.3 may otherwise call the framebuffer incomplete.
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
}

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as unique_ptr needs to delete it. It frees no
// driver objects: shutdown() has to do that while the context is current.
GlRenderer::~GlRenderer() = default;

bool GlRenderer::init(std::string& why) {
    Impl& I = *impl_;
    // The variant with every part in it: if it builds, the smaller ones do. It is let go at once
    // and built again only if a draw needs every part.
    constexpr unsigned kAllParts = gl::kTextured | gl::kShadowed | gl::kLocalLights | gl::kFogExp2 | gl::kSpecular;
    // A failure returns before anything else is made, so `white` is still 0 and texture("") gives
    // 0.
    if (!I.meshProgram(kAllParts, &why)) return false;
    glDeleteProgram(I.meshPrograms[kAllParts].id);
    // Without the reset, meshProgram() would find a non-zero id and hand out the deleted program.
    I.meshPrograms[kAllParts] = {};
    glGetIntegerv(GL_MAX_SAMPLES, &I.maxSamples);
    // Mesa's software rasterisers gather a whole frame before drawing it; a GPU's driver hands
    // work on as it comes, and a wait there would only stall it.
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString can return null, from which a std::string must not be built.
    const std::string name = renderer ? renderer : "";
    // With 6000, draws of 2500 triangles count 2500, 5000, 7500, and the third ends the run; the
    // count then restarts at 0, not at 1500. With 0, handedOver() returns at once.
    I.trianglesInFlight = name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ? 6000 : 0;
    // The core profile needs a vertex array bound for every draw, even for a shader such as kSkyVS
    // that reads no attributes.
    glGenVertexArrays(1, &I.emptyVao);
    // One white texel: multiplying by it changes nothing, so it can stand wherever a texture is
    // expected. It is also what texture() falls back to.
    glGenTextures(1, &I.white);
    const uint32_t px = 0xffffffffu;
    glBindTexture(GL_TEXTURE_2D, I.white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &px);
    // The default minifying filter reads mipmaps, and this texture has only level 0; it would be
    // incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenVertexArrays(1, &I.particleVao);
    glGenBuffers(1, &I.particleVbo);
    glBindVertexArray(I.particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, I.particleVbo);
    for (int a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    // A particle vertex is 36 bytes: position at 0 (12 bytes), texture coordinate at 12 (8),
    // colour at 20 (16), in the order of kParticleVS's locations. Each call records the buffer
    // bound at that moment, so particleVbo must be bound first.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 36, reinterpret_cast<void*>(20));
    glBindVertexArray(0);
    return true;
}

// Every name is zeroed and every map emptied as it goes, so a second call finds nothing to delete.
// Clearing the programs also clears their failed marks, so a later init() tries to build them
// afresh.
void GlRenderer::shutdown() {
    Impl& I = *impl_;
    I.resetRuns();
    for (auto& [k, g] : I.meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ebo);
    }
    I.meshes.clear();
    // Names that could not be loaded map to `white`, so it may already be deleted here. The
    // deletion further down is then ignored by GL, as no texture is made in between.
    for (auto& [k, t] : I.textures) glDeleteTextures(1, &t);
    I.textures.clear();
    I.textureBytes = 0;
    for (gl::Program* p : {&I.depth, &I.sky, &I.particle}) {
        if (p->id) glDeleteProgram(p->id);
        *p = {};
    }
    for (gl::Program& p : I.meshPrograms) {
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

// Negative counts become 0, which means no waiting.
void GlRenderer::setTrianglesInFlight(int triangles) { impl_->trianglesInFlight = std::max(0, triangles); }

unsigned GlRenderer::texturedProgram() {
    // This is the renderer's own particle program, not a copy: the caller must not delete it, and
    // the id is no longer valid after shutdown().
    gl::Program* p = impl_->particleProgram();
    return p ? p->id : 0;
}

RenderMemory GlRenderer::memory() const {
    const Impl& I = *impl_;
    RenderMemory m;
    m.textures = I.textureBytes;
    for (const auto& [k, g] : I.meshes) m.meshes += g.bytes;
    // The shadow map is counted at 4 bytes a texel: a size of 1024 gives 4,194,304 bytes. The
    // one-texel white texture and the particle buffer are left out of the sums.
    m.targets = I.scene.bytes() + I.resolved.bytes() + static_cast<long>(I.shadowSize) * I.shadowSize * 4;
    for (const auto& [k, h] : I.history) m.targets += h.target.bytes();
    for (const gl::Program* p : {&I.depth, &I.sky, &I.particle}) m.programs += p->id ? 1 : 0;
    for (const gl::Program& p : I.meshPrograms) m.programs += p.id ? 1 : 0;
    return m;
}

long GlRenderer::dropCaches() {
    Impl& I = *impl_;
    long n = 0;
    for (auto& [name, t] : I.textures) {
        // Failed names share `white`; deleting it would take it from every other user, and
        // counting it would overstate what was freed.
        if (t != I.white) {
            glDeleteTextures(1, &t);
            ++n;
        }
    }
    I.textures.clear();
    I.textureBytes = 0;
    // A file that is still missing is looked for again and logged once more.
    I.missingLogged.clear();
    // Three is the smallest step that passes purge()'s test, even for a picture drawn in the
    // current frame (3 > 2), and it has to come before the purge() call.
    I.frame += 3;  // every motion-blur picture counts as stale
    I.purge();
    I.ensureShadow(0);
    return n;
}

// Each name is searched for on disk once; the result, a failure included, is kept until
// dropCaches() or shutdown(). A load leaves the new texture bound.
unsigned GlRenderer::texture(const std::string& name) {
    Impl& I = *impl_;
    if (name.empty()) return I.white;
    auto it = I.textures.find(name);
    if (it != I.textures.end()) return it->second;
    namespace fs = std::filesystem;
    // Tried in this order. An absolute name replaces the folder in front of it, so the first entry
    // is then already the path itself.
    std::vector<fs::path> tries = {assetsDir() / "textures" / name, assetsDir() / "textures" / (name + ".png"), fs::path(name)};
    std::optional<ImageRgba> image;
    std::string why;
    bool found = false;
    for (auto& p : tries) {
        // With an error code the check does not throw; a path that cannot be examined counts as no
        // file.
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) continue;
        // Remembered apart from `image`, so that the log can tell a refused file from a missing
        // one. A refused file does not end the search.
        found = true;
        // All textures share one budget, so the loader is told only what is left of it.
        image = loadImage(p, kMaxTextureSide, kTextureBudgetBytes - I.textureBytes, why);
        if (image) break;
    }
    GLuint tex = I.white;
    if (image) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image->width, image->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image->rgba.data());
        // The smaller pictures made here (see halved): the software driver's own way builds a
        // program for it first, about 40 ms before the first frame of a level.
        I.textureBytes += textureBytes(image->width, image->height);
        ImageRgba level = std::move(*image);
        // Mipmapped filtering needs every level down to 1x1, or the texture is incomplete. After
        // 8x2 GL expects 4x1, 2x1 and 1x1, as levels 1 to 3.
        for (int i = 1; level.width > 1 || level.height > 1; ++i) {
            level = halved(level);
            glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA8, level.width, level.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.rgba.data());
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    } else if (I.missingLogged.insert(name).second) {
        if (found) log::warn("texture '{}' refused: {}; drawn plain instead", name, why);
        else log::warn("texture '{}' not found under {}", name, (assetsDir() / "textures").string());
    }
    I.textures[name] = tex;
    return tex;
}

void GlRenderer::finish() { glFinish(); }

bool GlRenderer::readPixels(int width, int height, std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0) return false;
    rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    // Clears errors left by earlier calls, so that the check after the read speaks for the read
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The window's framebuffer stays bound for reading afterwards, and the pack alignment stays at
    // 1.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // GL rows run bottom to top.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in. With a height of 5, rows 0 and 4, then 1 and 3 change
    // places, and row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + y * row;
        uint8_t* b = rgba.data() + (height - 1 - y) * row;
        std::copy(a, a + row, tmp.begin());
        std::copy(b, b + row, a);
        std::copy(tmp.begin(), tmp.end(), b);
    }
    // The framebuffer's alpha is whatever drawing left there, so the picture is made opaque.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    return true;
}

}  // namespace zel
