/*
 * Draws ImGui's windows through one vertex array, two streaming buffers and a font texture, all
 * held in a state object in the ImGui context's renderer slot. Init fills that slot, render does
 * nothing while it is empty, and shutdown empties it again. The shader program is the caller's:
 * render looks up its uniforms when the program changes and never deletes it. All three calls need
 * the GL context that owns the objects to be current.
 */
#include "platform/render/imgui_gl.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zel {

namespace {

struct ImguiGlState {
    GLuint vao = 0, vbo = 0, ebo = 0, font = 0;
    GLuint program = 0;  // the one the locations below belong to
    GLint proj = -1, tex = -1, soft = -1;
};

// The cast trusts the slot to hold this type, so no other renderer backend may be installed in the
// same ImGui context. Without a context, or before init, the result is null.
ImguiGlState* imguiGlState() {
    return ImGui::GetCurrentContext() ? static_cast<ImguiGlState*>(ImGui::GetIO().BackendRendererUserData) : nullptr;
}

}  // namespace

bool imguiGlInit(std::string& /*why*/) {
    ImGuiIO& io = ImGui::GetIO();
    // A filled slot means init already ran; making the objects again would leak the first set.
    if (io.BackendRendererUserData) return true;
    auto* b = new ImguiGlState;
    glGenVertexArrays(1, &b->vao);
    glGenBuffers(1, &b->vbo);
    glGenBuffers(1, &b->ebo);
    glBindVertexArray(b->vao);
    glBindBuffer(GL_ARRAY_BUFFER, b->vbo);
    // The element buffer binding is recorded in the bound vertex array, so this must come after
    // glBindVertexArray.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->ebo);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    constexpr GLsizei stride = sizeof(ImDrawVert);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
    // Normalized: the four colour bytes reach the shader as 0 to 1, so 255 arrives as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);

    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // One channel of coverage, sampled as white with that alpha (every pixel of the atlas is white).
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    glGenTextures(1, &b->font);
    glBindTexture(GL_TEXTURE_2D, b->font);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Atlas rows are packed with no padding. At the default alignment of 4, a width that is not a
    // multiple of 4 would make GL skip bytes at each row's end and shear the glyphs. The default
    // is put back after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
#if defined(__EMSCRIPTEN__)
    // WebGL has no texture swizzle: the same white-with-coverage texture, as luminance and alpha.
    std::vector<unsigned char> whiteAlpha(static_cast<size_t>(w) * h * 2, 255);
    // The buffer starts as all 255, so only the second byte of each pair, the alpha, needs the
    // coverage.
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) whiteAlpha[2 * i + 1] = pixels[i];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                 whiteAlpha.data());
#else
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
#endif
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(b->font)));

    io.BackendRendererUserData = b;
    io.BackendRendererName = "zelvaro-gl";
    // No base-vertex draws (ES 3.0 has none): ImGui splits lists at 64k vertices instead.
    io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

// Must run while both the ImGui context and the GL context are still current. A second call finds
// the slot empty and returns.
void imguiGlShutdown() {
    ImguiGlState* b = imguiGlState();
    if (!b) return;
    glDeleteVertexArrays(1, &b->vao);
    glDeleteBuffers(1, &b->vbo);
    glDeleteBuffers(1, &b->ebo);
    glDeleteTextures(1, &b->font);
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->SetTexID(nullptr);
    io.BackendRendererUserData = nullptr;
    io.BackendRendererName = nullptr;
    delete b;
}

void imguiGlRender(ImDrawData* data, unsigned program) {
    ImguiGlState* b = imguiGlState();
    if (!b || !data || !program) return;
    // Uniform locations belong to one program, so they are looked up again only when another
    // program is passed in.
    if (b->program != program) {
        b->program = program;
        b->proj = glGetUniformLocation(program, "uViewProj");
        b->tex = glGetUniformLocation(program, "uTex");
        b->soft = glGetUniformLocation(program, "uSoft");
    }
    const float fbW = data->DisplaySize.x * data->FramebufferScale.x;
    const float fbH = data->DisplaySize.y * data->FramebufferScale.y;
    // Nothing to draw on, as with a minimized window. It also keeps a zero width or height out of
    // the projection's divisions below.
    if (fbW <= 0 || fbH <= 0) return;

    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Colour blends by straight alpha. The alpha channel uses GL_ONE for its source so that
    // coverage adds up in the target instead of being multiplied by itself.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, static_cast<GLsizei>(fbW), static_cast<GLsizei>(fbH));

    // Display rectangle to clip space, y down.
    const float l = data->DisplayPos.x, r = l + data->DisplaySize.x;
    const float t = data->DisplayPos.y, bt = t + data->DisplaySize.y;
    // Column-major. For an 800 x 600 display at the origin, x = 0 maps to 2/800 * 0 - 1 = -1 and x
    // = 800 to 1, while y = 0 maps to 1 (top) and y = 600 to -1.
    const float proj[16] = {2.f / (r - l), 0, 0, 0, 0, 2.f / (t - bt), 0, 0, 0, 0, -1, 0,
                            (r + l) / (l - r), (t + bt) / (bt - t), 0, 1};
    glUseProgram(b->program);
    glUniformMatrix4fv(b->proj, 1, GL_FALSE, proj);
    glUniform1i(b->tex, 0);
    glUniform1i(b->soft, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(b->vao);
    glBindBuffer(GL_ARRAY_BUFFER, b->vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->ebo);

    const ImVec2 off = data->DisplayPos, scale = data->FramebufferScale;
    constexpr GLenum idxType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        // Each list replaces the whole contents of both buffers, so its indices count from its own
        // first vertex and no base vertex is needed.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                // ImDrawCallback_ResetRenderState is a marker value, not a function, and must not
                // be called. A real callback has to leave the GL state as it found it, since
                // nothing here sets it up again for the next command.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                continue;
            }
            const float x0 = (cmd.ClipRect.x - off.x) * scale.x, y0 = (cmd.ClipRect.y - off.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - off.x) * scale.x, y1 = (cmd.ClipRect.w - off.y) * scale.y;
            if (x1 <= x0 || y1 <= y0) continue;
            // GL measures the scissor box from the bottom edge and ImGui from the top: with a
            // height of 600, a clip from y 100 to 150 becomes y 450, height 50.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(fbH - y1), static_cast<GLsizei>(x1 - x0),
                      static_cast<GLsizei>(y1 - y0));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
            // IdxOffset counts indices while GL wants bytes: with 2-byte indices, offset 6 becomes
            // 12.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), idxType,
                           reinterpret_cast<void*>(static_cast<intptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx))));
        }
    }
    // Culling, depth and stencil tests stay off and the viewport stays as set here, so whatever
    // draws next must set those it relies on.
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

}  // namespace zel
