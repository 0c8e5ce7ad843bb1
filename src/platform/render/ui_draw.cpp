#include "platform/render/ui_draw.h"

#include "platform/core/assets.h"
#include "platform/core/game_object.h"
#include "platform/gui/gui.h"
#include "platform/log/log.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/imgui_gl.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <map>

namespace zel {

namespace {
constexpr float kFontSizes[] = {14.f, 24.f, 40.f, 64.f};
constexpr int kFontCount = 4;

ImTextureID texId(unsigned id) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)); }

ImU32 col(const Color& c, float alpha = 1.f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, mathf::Clamp01(c.a * alpha)));
}
}  // namespace

struct UiRenderer::State {
    ImGuiContext* ctx = nullptr;
    ImFont* fonts[2][kFontCount] = {};
    int height = 0;
    // y-up screen pixels to ImGui's y-down ones.
    ImVec2 P(float x, float y) const { return ImVec2(x, static_cast<float>(height) - y); }
    ImFont* font(float px, bool bold) const {
        for (int i = 0; i < kFontCount; ++i)
            if (kFontSizes[i] >= px) return fonts[bold][i];
        return fonts[bold][kFontCount - 1];
    }
};

std::string UiRenderer::fontPath(bool bold) {
    namespace fs = std::filesystem;
    const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
    const fs::path tries[] = {fs::path("/usr/share/fonts/truetype/dejavu") / file, assetsDir() / "fonts" / file,
                              fs::path("/usr/share/fonts/TTF") / file, fs::path("/usr/share/fonts/dejavu") / file};
    for (auto& p : tries) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

UiRenderer::UiRenderer() = default;
UiRenderer::~UiRenderer() { delete s_; }

bool UiRenderer::init(std::string& why) {
    s_ = new State;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    s_->ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(s_->ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini in the working directory
    io.LogFilename = nullptr;
    for (int b = 0; b < 2; ++b) {
        const std::string path = fontPath(b == 1);
        for (int i = 0; i < kFontCount; ++i) {
            ImFont* f = nullptr;
            if (!path.empty()) f = io.Fonts->AddFontFromFileTTF(path.c_str(), kFontSizes[i], nullptr, io.Fonts->GetGlyphRangesDefault());
            if (!f) {
                if (b == 0 && i == 0) log::warn("DejaVu Sans not found; the UI uses the built-in font");
                ImFontConfig cfg;
                cfg.SizePixels = kFontSizes[i];
                f = io.Fonts->AddFontDefault(&cfg);
            }
            s_->fonts[b][i] = f;
        }
    }
    if (!imguiGlInit(why)) {
        ImGui::DestroyContext(s_->ctx);
        s_->ctx = nullptr;
        ImGui::SetCurrentContext(previous);
        return false;
    }
    ImGui::SetCurrentContext(previous);
    return true;
}

void UiRenderer::shutdown() {
    if (!s_ || !s_->ctx) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(s_->ctx);
    imguiGlShutdown();
    ImGuiContext* mine = s_->ctx;
    ImGui::DestroyContext(mine);
    s_->ctx = nullptr;
    ImGui::SetCurrentContext(previous == mine ? nullptr : previous);
}

namespace {

struct Painter {
    ImDrawList* dl;
    UiRenderer::State* s;
    GlRenderer& gl;
    int height;

    ImVec2 P(float x, float y) const { return ImVec2(x, static_cast<float>(height) - y); }
    ImVec2 P(Vector2 v) const { return P(v.x, v.y); }

    // A rectangle (y-up pixels) of `tex` with texture coordinates uv0 (at min) .. uv1 (at max).
    void rect(const ui::Rect& r, unsigned tex, ImU32 c, Vector2 uv0 = {0, 0}, Vector2 uv1 = {1, 1}) {
        if (r.width <= 0 || r.height <= 0) return;
        // Texture rows run top to bottom in the file: v flips with y.
        dl->AddImage(texId(tex), P(r.xMin(), r.yMax()), P(r.xMax(), r.yMin()), ImVec2(uv0.x, 1 - uv1.y), ImVec2(uv1.x, 1 - uv0.y), c);
    }

    // A radial sector of rectangle `r` from `startDeg` sweeping `sweepDeg` (counter-clockwise
    // positive, y up), as a fan of triangles clipped to the rectangle.
    void radial(const ui::Rect& r, unsigned tex, ImU32 c, float startDeg, float sweepDeg) {
        if (r.width <= 0 || r.height <= 0 || std::fabs(sweepDeg) < 1e-3f) return;
        const Vector2 ctr = r.center();
        const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(sweepDeg) / 4.f)));
        auto edge = [&](float deg) {
            const float a = deg * mathf::Deg2Rad;
            const Vector2 d(std::cos(a), std::sin(a));
            const float tx = std::fabs(d.x) > 1e-6f ? (r.width * 0.5f) / std::fabs(d.x) : 1e9f;
            const float ty = std::fabs(d.y) > 1e-6f ? (r.height * 0.5f) / std::fabs(d.y) : 1e9f;
            return ctr + d * std::min(tx, ty);
        };
        auto uvOf = [&](Vector2 p) { return ImVec2((p.x - r.x) / r.width, 1 - (p.y - r.y) / r.height); };
        dl->PushTextureID(texId(tex));
        dl->PrimReserve(steps * 3, steps * 3);
        for (int i = 0; i < steps; ++i) {
            // Split at every corner crossing by using small steps: the boundary is piecewise
            // straight, and 4-degree steps put each corner within one segment.
            const Vector2 a = edge(startDeg + sweepDeg * i / steps), b = edge(startDeg + sweepDeg * (i + 1) / steps);
            const Vector2 pts[3] = {ctr, a, b};
            const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
            for (const Vector2& p : pts) dl->PrimWriteVtx(P(p), uvOf(p), c);
            dl->PrimWriteIdx(base);
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
        }
        dl->PopTextureID();
    }

    // Text laid out in `r` (y-up pixels) at `px` pixels.
    void text(const ui::Rect& r, const std::string& str, float px, ImU32 c, ui::TextAlignment align, bool bold) {
        if (str.empty() || px <= 0.5f) return;
        ImFont* f = s->font(px, bold);
        // Lines: explicit breaks, then word wrap at the rectangle's width.
        std::vector<std::pair<const char*, const char*>> lines;
        const char* p = str.c_str();
        const char* end = p + str.size();
        const float scale = px / f->FontSize;
        while (p < end) {
            const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
            const char* lineEnd = nl ? nl : end;
            while (p < lineEnd) {
                const char* wrap = r.width > 0 ? f->CalcWordWrapPositionA(scale, p, lineEnd, r.width) : lineEnd;
                if (wrap <= p) wrap = p + 1;
                lines.emplace_back(p, wrap);
                p = wrap;
                while (p < lineEnd && *p == ' ') ++p;
            }
            if (nl) {
                if (nl == lineEnd && lines.empty()) lines.emplace_back(nl, nl);
                p = nl + 1;
            }
        }
        const int a = static_cast<int>(align);
        const int col3 = a % 3, row = a / 3;
        const float lineH = px * 1.15f;
        const float blockH = lineH * static_cast<float>(lines.size());
        // Top of the block, in y-up pixels.
        float top = row == 0 ? r.yMax() : row == 1 ? r.center().y + blockH * 0.5f : r.yMin() + blockH;
        for (auto& [b, e] : lines) {
            const ImVec2 sz = f->CalcTextSizeA(px, FLT_MAX, 0.f, b, e);
            const float x = col3 == 0 ? r.xMin() : col3 == 1 ? r.center().x - sz.x * 0.5f : r.xMax() - sz.x;
            const ImVec2 pos = P(x, top);
            dl->AddText(f, px, pos, c, b, e);
            if (bold && f == s->font(px, false)) dl->AddText(f, px, ImVec2(pos.x + 1, pos.y), c, b, e);
            top -= lineH;
        }
    }
};

// The colour the drawing side gives a control's graphic in its state.
Color tinted(Color c, ui::SelectionState st) {
    if (st == ui::SelectionState::Pressed) return {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a};
    if (st == ui::SelectionState::Disabled) return {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a * 0.5f};
    return c;
}

}  // namespace

void UiRenderer::draw(World& world, int width, int height, GlRenderer& gl) {
    drawCalls_ = 0;
    if (!s_ || !s_->ctx) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(s_->ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = 1.f / 60.f;
    s_->height = height;
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    Painter pt{dl, s_, gl, height};
    const unsigned white = gl.texture("");

    // Controls whose graphics are tinted by their state.
    std::map<const ui::Graphic*, ui::SelectionState> tints;
    std::map<const GameObject*, std::vector<ui::Selectable*>> controls;
    for (ui::Selectable* sel : world.findObjectsOfType<ui::Selectable>()) {
        const ui::Graphic* g = sel->targetGraphic.get();
        if (g) tints[g] = sel->state();
        else if (auto* own = sel->gameObject().GetComponent<ui::Graphic>(); own && sel->state() == ui::SelectionState::Pressed)
            tints[own] = ui::SelectionState::Pressed;
        controls[&sel->gameObject()].push_back(sel);
    }
    std::vector<ui::Dropdown*> openLists;

    auto decorate = [&](ui::Selectable* sel, const ui::DrawItem& it) {
        const ui::Rect r = sel->gameObject().GetComponent<ui::RectTransform>()->screenRect();
        const float a = it.alpha;
        auto along = [&](ui::SliderDirection d, float from, float to) {
            ui::Rect out = r;
            switch (d) {
                case ui::SliderDirection::LeftToRight: out.x = r.x + r.width * from; out.width = r.width * (to - from); break;
                case ui::SliderDirection::RightToLeft: out.x = r.xMax() - r.width * to; out.width = r.width * (to - from); break;
                case ui::SliderDirection::BottomToTop: out.y = r.y + r.height * from; out.height = r.height * (to - from); break;
                case ui::SliderDirection::TopToBottom: out.y = r.yMax() - r.height * to; out.height = r.height * (to - from); break;
            }
            return out;
        };
        if (auto* sl = dynamic_cast<ui::Slider*>(sel)) {
            const float t = sl->normalizedValue();
            const bool vertical = sl->direction == ui::SliderDirection::BottomToTop || sl->direction == ui::SliderDirection::TopToBottom;
            ui::Rect fill = along(sl->direction, 0.f, t);
            // The fill sits inside the track, a little thinner.
            if (vertical) { fill.x += r.width * 0.2f; fill.width *= 0.6f; }
            else { fill.y += r.height * 0.2f; fill.height *= 0.6f; }
            pt.rect(fill, white, col(Color{0.3f, 0.75f, 1.f, 1.f}, a));
            if (sl->isInteractable()) {
                const ui::Rect at = along(sl->direction, t, t);
                const Vector2 c = vertical ? Vector2(r.center().x, at.y) : Vector2(at.x, r.center().y);
                const float rad = (vertical ? r.width : r.height) * 0.6f;
                dl->AddCircleFilled(pt.P(c), rad, col(tinted(Color{0.95f, 0.95f, 0.95f, 1}, sl->state()), a), 24);
            }
            ++drawCalls_;
        } else if (auto* sb = dynamic_cast<ui::Scrollbar*>(sel)) {
            const float size = sb->size(), v = sb->value();
            const float from = (1.f - size) * v;
            pt.rect(along(sb->direction, from, from + size), white, col(tinted(Color{0.85f, 0.85f, 0.88f, 0.95f}, sb->state()), a));
            ++drawCalls_;
        } else if (auto* dd = dynamic_cast<ui::Dropdown*>(sel)) {
            // The arrow at the right end.
            const float h = r.height * 0.25f;
            const Vector2 c(r.xMax() - r.height * 0.5f, r.center().y);
            dl->AddTriangleFilled(pt.P(c.x - h, c.y + h * 0.5f), pt.P(c.x + h, c.y + h * 0.5f), pt.P(c.x, c.y - h * 0.6f),
                                  col(Color{0.2f, 0.2f, 0.2f, 1}, a));
            if (dd->isExpanded()) openLists.push_back(dd);
        }
    };

    for (const ui::DrawItem& it : ui::drawList(world)) {
        ui::Graphic* g = it.graphic;
        const ui::Rect r = it.screenRect;
        // Under a mask only the part inside it shows, as hit-testing sees it.
        const bool clipped = it.clipped;
        if (clipped) dl->PushClipRect(pt.P(it.clip.xMin(), it.clip.yMax()), pt.P(it.clip.xMax(), it.clip.yMin()), true);
        Color c = g->color;
        if (auto t = tints.find(g); t != tints.end()) c = tinted(c, t->second);
        if (auto* img = dynamic_cast<ui::Image*>(g)) {
            const unsigned tex = gl.texture(img->sprite);
            if (img->type == ui::ImageType::Filled && img->fillMethod == ui::FillMethod::Radial360) {
                const ui::RadialFill rf = img->radialFill();
                pt.radial(r, tex, col(c, it.alpha), rf.startDegrees, rf.sweepDegrees);
            } else {
                const ui::Rect vis = img->visibleScreenRect();
                const Vector2 uv0 = r.width > 0 && r.height > 0 ? Vector2((vis.x - r.x) / r.width, (vis.y - r.y) / r.height) : Vector2(0.f);
                const Vector2 uv1 = r.width > 0 && r.height > 0 ? Vector2((vis.xMax() - r.x) / r.width, (vis.yMax() - r.y) / r.height) : Vector2(1.f);
                pt.rect(vis, tex, col(c, it.alpha), uv0, uv1);
            }
            ++drawCalls_;
        } else if (auto* raw = dynamic_cast<ui::RawImage*>(g)) {
            pt.rect(r, gl.texture(raw->texture), col(c, it.alpha), raw->uvRect.min(), raw->uvRect.max());
            ++drawCalls_;
        } else if (auto* tx = dynamic_cast<ui::Text*>(g)) {
            const float scale = it.canvas ? it.canvas->scaleFactor() : 1.f;
            const bool bold = tx->fontStyle == ui::FontStyle::Bold || tx->fontStyle == ui::FontStyle::BoldAndItalic;
            pt.text(r, tx->text, static_cast<float>(tx->fontSize) * scale, col(c, it.alpha), tx->alignment, bold);
            ++drawCalls_;
        }
        if (auto cs = controls.find(&g->gameObject()); cs != controls.end()) {
            for (ui::Selectable* sel : cs->second) decorate(sel, it);
        }
        if (clipped) dl->PopClipRect();
    }

    // Open dropdown lists, over everything, one row per option below the control.
    for (ui::Dropdown* dd : openLists) {
        const ui::RectTransform* rt = dd->gameObject().GetComponent<ui::RectTransform>();
        const ui::Rect r = rt->screenRect();
        const float scale = rt->canvas() ? rt->canvas()->scaleFactor() : 1.f;
        const float px = dd->captionText ? static_cast<float>(dd->captionText->fontSize) * scale : r.height * 0.5f;
        for (size_t i = 0; i < dd->options().size(); ++i) {
            const ui::Rect row = dd->optionRect(static_cast<int>(i));
            const bool chosen = static_cast<int>(i) == dd->value();
            pt.rect(row, white, col(chosen ? Color{0.8f, 0.88f, 1.f, 1} : Color{1, 1, 1, 1}));
            pt.text(ui::Rect{row.x + r.height * 0.3f, row.y, row.width, row.height}, dd->options()[i], px,
                    col(Color{0.1f, 0.1f, 0.1f, 1}), ui::TextAlignment::MiddleLeft, false);
            ++drawCalls_;
        }
    }

    // The GUI pass: top-left pixels, y down, as ImGui draws.
    if (auto* gui = world.findService<GuiSystem>()) {
        for (const GuiCommand& cmd : gui->commands()) {
            const int startVtx = dl->VtxBuffer.Size;
            const ImVec2 a(cmd.rect.x, cmd.rect.y), b(cmd.rect.x + cmd.rect.width, cmd.rect.y + cmd.rect.height);
            const float px = cmd.fontSize > 0 ? static_cast<float>(cmd.fontSize) : 16.f;
            ImFont* f = s_->font(px, false);
            auto centred = [&](ImU32 c) {
                const ImVec2 sz = f->CalcTextSizeA(px, FLT_MAX, 0.f, cmd.text.c_str());
                dl->AddText(f, px, ImVec2(a.x + (cmd.rect.width - sz.x) * 0.5f, a.y + (cmd.rect.height - sz.y) * 0.5f), c, cmd.text.c_str());
            };
            switch (cmd.kind) {
                case GuiCommand::Kind::Label:
                    dl->AddText(f, px, a, col(cmd.color), cmd.text.c_str(), nullptr, cmd.rect.width > 0 ? cmd.rect.width : 0.f);
                    break;
                case GuiCommand::Kind::Box:
                    dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, 150), 3.f);
                    centred(col(cmd.color));
                    break;
                case GuiCommand::Kind::Button:
                    dl->AddRectFilled(a, b, IM_COL32(70, 70, 80, 230), 4.f);
                    dl->AddRect(a, b, IM_COL32(160, 160, 170, 255), 4.f);
                    centred(col(cmd.color));
                    break;
                case GuiCommand::Kind::Texture:
                    dl->AddImage(texId(gl.texture(cmd.text)), a, b, ImVec2(0, 0), ImVec2(1, 1), col(cmd.color));
                    break;
            }
            if (cmd.rotation != 0.f) {
                // Clockwise on a y-down screen about the pivot.
                const float rad = cmd.rotation * mathf::Deg2Rad, cs = std::cos(rad), sn = std::sin(rad);
                for (int i = startVtx; i < dl->VtxBuffer.Size; ++i) {
                    ImVec2& p = dl->VtxBuffer[i].pos;
                    const float x = p.x - cmd.pivot.x, y = p.y - cmd.pivot.y;
                    p = ImVec2(cmd.pivot.x + x * cs - y * sn, cmd.pivot.y + x * sn + y * cs);
                }
            }
            ++drawCalls_;
        }
    }

    ImGui::Render();
    imguiGlRender(ImGui::GetDrawData());
    ImGui::SetCurrentContext(previous == s_->ctx ? nullptr : previous);
}

}  // namespace zel
