#pragma once
// The OpenGL renderer (3.3 core, kept to what OpenGL ES 3.0 also has). It draws a world's
// cameras by depth into their viewport rectangles of an off-screen target sized by the quality
// level's resolution scale (multisampled when the level asks for it), then shows that target in
// the window's framebuffer. Needs a current GL context for everything but construction.
#include "platform/core/world.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zel {

class Camera;
class Mesh;

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int cameras = 0;
    int shadowDrawCalls = 0;
    int particles = 0;
    int driverWaits = 0;  // times the frame waited for the driver to draw its earlier triangles
    // The size of the picture the 3D pass drew (the window's size times the render scale).
    int sceneWidth = 0, sceneHeight = 0;
};

// What the renderer has handed the driver, in bytes (the driver keeps its own copy of each).
struct RenderMemory {
    long textures = 0;  // loaded textures with their mipmaps
    long meshes = 0;    // vertex and index buffers
    long targets = 0;   // the off-screen pictures, motion-blur history and shadow map
    int programs = 0;   // shader programs built (each costs a software driver about a megabyte)
};

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders; false with a reason when the context cannot run them.
    bool init(std::string& why);
    // Frees the GL objects (the context must still be current).
    void shutdown();

    // Draws every enabled camera of `world` and leaves the picture in the default framebuffer
    // of `width` x `height` pixels.
    void renderWorld(World& world, int width, int height);
    const RenderStats& stats() const { return stats_; }
    RenderMemory memory() const;

    // A texture by name: a file under assets/textures (with or without ".png"), or a path.
    // A missing or unreadable file gives a white texture (logged once). 0 before init().
    unsigned texture(const std::string& name);

    // The program that draws textured, vertex-coloured triangles (particles, the last picture
    // under motion blur, the UI): "uViewProj", "uTex" and "uSoft" (0: the texture as it is).
    // Built on first use; 0 when the context cannot build it.
    unsigned texturedProgram();

    // Frees what the next frames rebuild on their own: every loaded texture, the buffers of
    // meshes that are gone, the motion-blur pictures and the shadow map. Returns the number of
    // textures freed.
    long dropCaches();

    // The default framebuffer's pixels, RGBA, top row first.
    static bool readPixels(int width, int height, std::vector<uint8_t>& rgba);
    // Waits until the driver has drawn everything asked of it so far.
    static void finish();

    // How many triangles a frame hands the driver before it waits for those before them (0: it
    // never waits). A software rasteriser holds every triangle handed to it, with its shading
    // inputs, until it draws them, by default at the end of the frame: some 160 bytes a triangle,
    // 6 MB for a busy level's view. Handed over in runs, each one's drawn while the next is
    // gathered, it holds two runs at most. init() sets it for the driver it finds.
    void setTrianglesInFlight(int triangles);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
};

}  // namespace zel
