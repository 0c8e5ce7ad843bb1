#pragma once
// Draws Dear ImGui's draw data with the same GL calls on OpenGL 3.3 core and OpenGL ES 3.0 (the
// packaged ImGui OpenGL backend is built for desktop GL only). One per ImGui context: the state
// hangs off the context's renderer slot, as ImGui's own backends do. Needs a current context.
#include <string>

struct ImDrawData;

namespace zel {

// Uploads the font atlas of the current ImGui context; false with a reason when the context
// cannot hold it.
bool imguiGlInit(std::string& why);
void imguiGlShutdown();
// Draws over the bound framebuffer's full viewport, y down from the top-left corner, with the
// renderer's textured program (GlRenderer::texturedProgram): one program fewer in the driver.
void imguiGlRender(ImDrawData* data, unsigned program);

}  // namespace zel
