#pragma once
// The OpenGL renderer's state: its programs, the meshes and textures it has handed the driver,
// its off-screen pictures, the motion-blur history and the shadow map. Shared by the renderer's
// files: gl_renderer.cpp (set-up, textures, memory, read-back) and gl_frame.cpp (a frame).
#include "platform/log/log.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/gl_resources.h"
#include "platform/render/gl_shaders.h"

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace zel {

struct GlRenderer::Impl {
    gl::Program meshPrograms[gl::kMeshVariants];
    // Built on first use: each program costs the driver about a megabyte, and a frame at a low
    // quality level needs no shadow pass, one without motion blur or particles no particle program.
    gl::Program depth, sky, particle;
    GLuint emptyVao = 0, white = 0;
    GLuint particleVao = 0, particleVbo = 0;
    std::map<const Mesh*, gl::GpuMesh> meshes;
    std::map<std::string, GLuint> textures;
    long textureBytes = 0;
    std::set<std::string> missingLogged;
    gl::Target scene, resolved;
    struct History {
        gl::Target target;
        bool valid = false;
        long lastFrame = 0;
    };
    std::map<const Camera*, History> history;
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowSize = 0;
    int maxSamples = 0;
    long frame = 0;
    // Handing triangles over in runs (see GlRenderer::setTrianglesInFlight): the triangles
    // since the last run began, and the fence that ends the run before it.
    int trianglesInFlight = 0;
    long runTriangles = 0;
    GLsync runBefore = nullptr;

    // Counts `triangles` just drawn; at the end of a run, waits until the run before it is drawn.
    void handedOver(long triangles, RenderStats& stats) {
        if (trianglesInFlight <= 0) return;
        runTriangles += triangles;
        if (runTriangles < trianglesInFlight) return;
        runTriangles = 0;
        GLsync end = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        if (runBefore) {
            glClientWaitSync(runBefore, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
            glDeleteSync(runBefore);
            ++stats.driverWaits;
        }
        runBefore = end;
    }
    // A frame begins a run of its own (the last one's swap handed everything over).
    void resetRuns() {
        if (runBefore) glDeleteSync(runBefore);
        runBefore = nullptr;
        runTriangles = 0;
    }

    // The mesh program for `features`, built on first use; null when the context cannot build it.
    gl::Program* meshProgram(unsigned features, std::string* why = nullptr) {
        gl::Program& p = meshPrograms[features];
        if (p.id) return &p;
        if (p.failed) return nullptr;
        std::string reason;
        p.id = gl::link(gl::kMeshVS, gl::kMeshFS, reason, gl::meshDefines(features));
        if (p.id) return &p;
        p.failed = true;
        log::error("mesh shader variant {} does not build: {}", features, reason);
        if (why) *why = reason;
        return nullptr;
    }

    // One of the fixed programs, built on first use; null when the context cannot build it.
    static gl::Program* fixed(gl::Program& p, const char* vs, const char* fs, const char* what) {
        if (p.id) return &p;
        if (p.failed) return nullptr;
        std::string reason;
        p.id = gl::link(vs, fs, reason);
        if (p.id) return &p;
        p.failed = true;
        log::error("the {} shader does not build: {}", what, reason);
        return nullptr;
    }
    gl::Program* depthProgram() { return fixed(depth, gl::kDepthVS, gl::kDepthFS, "shadow depth"); }
    gl::Program* skyProgram() { return fixed(sky, gl::kSkyVS, gl::kSkyFS, "sky"); }
    gl::Program* particleProgram() { return fixed(particle, gl::kParticleVS, gl::kParticleFS, "particle"); }

    const gl::GpuMesh* upload(const std::shared_ptr<const Mesh>& m) {
        if (!m || m->triangles().empty()) return nullptr;
        gl::GpuMesh& g = meshes[m.get()];
        auto alive = g.source.lock();
        if (alive == m && g.version == m->version()) return &g;
        gl::upload(g, m);
        return &g;
    }

    // Frees the buffers of meshes that are gone and the motion-blur pictures of cameras that
    // have not drawn for a few frames.
    void purge();
    // The shadow map at `size` (0: none).
    void ensureShadow(int size);
};

}  // namespace zel
