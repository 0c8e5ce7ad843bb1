#pragma once
// What the renderer keeps in the driver: a mesh's vertex and index buffers, and the off-screen
// pictures it draws into. Internal to the OpenGL renderer (gl_renderer.h).
#include "platform/render/mesh.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace zel::gl {

struct GpuMesh {
    std::weak_ptr<const Mesh> source;
    uint64_t version = 0;
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei count = 0;
    GLenum indexType = GL_UNSIGNED_INT;
    long bytes = 0;
};

// Packs `m` into `g`'s buffers (made on first use) and records which mesh and version they hold.
void upload(GpuMesh& g, const std::shared_ptr<const Mesh>& m);

// An off-screen picture: a framebuffer with a colour and, when asked, a depth attachment.
struct Target {
    int w = 0, h = 0, samples = 0;
    bool withDepth = false;
    GLuint fbo = 0, color = 0, depth = 0;  // color: a texture unless multisampled (renderbuffer)
    long bytes() const { return fbo ? static_cast<long>(w) * h * std::max(samples, 1) * (withDepth ? 8 : 4) : 0; }
    void destroy();
    // Made again only when its size or samples change.
    void ensure(int width, int height, int msaa, bool withDepth);
};

}  // namespace zel::gl
