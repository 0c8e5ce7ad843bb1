// Mesh buffers and off-screen pictures in the driver (see gl_resources.h).
#include "platform/render/gl_resources.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace zel::gl {

namespace {

// A unit normal as three signed 10-bit fractions (the shader normalises what it gets back).
uint32_t packNormal(Vector3 n) {
    const float len = glm::length(n);
    // A normal of almost no length cannot be normalised without dividing by about zero; it points
    // up instead.
    n = len > 1e-8f ? n / len : Vector3(0, 1, 0);
    // Maps -1..1 to -511..511 and keeps the low ten bits: 1 gives 0x1ff, -1 gives 0x201. Without
    // the mask, the sign bits of a negative value would spill into the neighbouring fields.
    auto field = [](float f) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(std::clamp(f, -1.f, 1.f) * 511.f)) & 0x3ff); };
    return field(n.x) | field(n.y) << 10 | field(n.z) << 20;
}

}  // namespace

// Rebuilds both buffers whole, under the same names, so a changed mesh keeps its vertex array.
// Impl::upload() calls it only when the mesh or its version differs from what is recorded; `m`
// must not be null.
void upload(GpuMesh& g, const std::shared_ptr<const Mesh>& m) {
    if (!g.vao) {
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ebo);
    }
    // A weak reference: the driver's copy does not keep the mesh alive, and purge() can see when
    // it is gone.
    g.source = m;
    g.version = m->version();
    // Packed for the driver, which keeps its own copy of every buffer: positions and texture
    // coordinates as floats, normals as 10:10:10:2, vertex colours (only for meshes that have
    // them; the others read the constant white) as bytes unless one is outside 0..1.
    const auto& colors = m->colors();
    const size_t n = m->vertices().size();
    // Colours count only when there is one for each vertex; otherwise all are ignored. Normals and
    // texture coordinates may run short, and the vertices without them get an up normal and (0,
    // 0).
    const bool colored = colors.size() == n && n > 0;
    // One value outside 0..1, or a NaN, makes the whole mesh keep float colours, since a byte
    // could not hold it.
    const bool byteColors = colored && std::all_of(colors.begin(), colors.end(), [](const Color& c) {
        return c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1 && c.a >= 0 && c.a <= 1;
    });
    // Position 12, normal 4 and texture coordinate 8 bytes make 24; byte colours bring it to 28,
    // float colours to 40. The offsets written below and those given to glVertexAttribPointer must
    // agree with this.
    const size_t stride = 24 + (colored ? (byteColors ? 4 : 16) : 0);
    std::vector<uint8_t> data(n * stride);
    for (size_t i = 0; i < n; ++i) {
        uint8_t* v = data.data() + i * stride;
        const Vector3 n3 = i < m->normals().size() ? m->normals()[i] : Vector3(0, 1, 0);
        const Vector2 uv = i < m->uv().size() ? m->uv()[i] : Vector2(0.f);
        const uint32_t packed = packNormal(n3);
        std::memcpy(v, &m->vertices()[i], 12);
        std::memcpy(v + 12, &packed, 4);
        std::memcpy(v + 16, &uv, 8);
        if (byteColors) {
            const Color& c = colors[i];
            // Reads the colour as four floats in a row starting at `r`, so Color must stay laid
            // out that way. 0.5 becomes 127.5, rounded to 128.
            for (int k = 0; k < 4; ++k) v[24 + k] = static_cast<uint8_t>(std::lround((&c.r)[k] * 255.f));
        } else if (colored) {
            std::memcpy(v + 24, &colors[i], 16);
        }
    }
    // Indices as 16 bits wherever every vertex can be reached with them.
    const auto& tris = m->triangles();
    // 65536 vertices still fit, as their highest index is 65535.
    g.indexType = n <= 65536 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    const size_t indexBytes = tris.size() * (g.indexType == GL_UNSIGNED_SHORT ? 2 : 4);
    // Bound before the buffers because the element buffer binding is stored in the vertex array;
    // otherwise it would land in whichever one was bound before.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size()), data.data(), GL_STATIC_DRAW);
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
    // The packed format must be declared with four components, though the shader takes three.
    // GL_TRUE turns the signed fields back into fractions.
    glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, bytes, reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(16));
    if (colored) {
        glEnableVertexAttribArray(3);
        if (byteColors) glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, bytes, reinterpret_cast<void*>(24));
        else glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, bytes, reinterpret_cast<void*>(24));
    } else {
        // The vertex array remembers its enabled attributes, so a mesh that had colours at its
        // last upload would go on reading them from a buffer that no longer holds any.
        glDisableVertexAttribArray(3);
    }
    glBindVertexArray(0);
    // Counts indices, three to a triangle.
    g.count = static_cast<GLsizei>(tris.size());
    g.bytes = static_cast<long>(data.size() + indexBytes);
}

void Target::destroy() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    // `samples` tells whether `color` names a renderbuffer or a texture, so it must still hold the
    // value the picture was made with.
    if (samples > 0 && color) glDeleteRenderbuffers(1, &color);
    else if (color) glDeleteTextures(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    *this = {};
}

void Target::ensure(int width, int height, int msaa, bool withDepth) {
    if (fbo && w == width && h == height && samples == msaa) return;
    // Has to run before the new values are stored, as it reads the old `samples` and then resets
    // every field.
    destroy();
    w = width;
    h = height;
    samples = msaa;
    this->withDepth = withDepth;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // A multisampled colour buffer is a renderbuffer, which a shader cannot sample; it has to be
    // blitted into a target without samples first.
    if (msaa > 0) {
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    } else {
        glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // There is only level 0, so the minifying filter must be one that reads no mipmaps.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    }
    if (withDepth) {
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        // Depth must have as many samples as colour, or the framebuffer is incomplete.
        if (msaa > 0) glRenderbufferStorageMultisample(GL_RENDERBUFFER, msaa, GL_DEPTH_COMPONENT24, w, h);
        else glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
}

}  // namespace zel::gl
