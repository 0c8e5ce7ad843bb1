#include "platform/render/ui_draw.h"

#include "platform/core/assets.h"
#include "platform/core/game_object.h"
#include "platform/gui/gui.h"
#include "platform/log/log.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/image_file.h"
#include "platform/render/imgui_gl.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_order.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/navigation.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scrollbar.h"
#include "platform/ui/selectable.h"
#include "platform/ui/slider.h"
#include "platform/ui/sprite_info.h"
#include "platform/ui/text.h"
#include "platform/scene/style.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>

namespace zel {

namespace {
// Baked sizes: the GUI pass's default and the type scale's steps, and room for larger screens.
// Text is drawn with the nearest baked size at or above its pixel size.
constexpr float kFontSizes[] = {14.f, 20.f, 24.f, 32.f, 40.f, 56.f, 72.f};
constexpr int kFontCount = 7;
// White UI sprites this small or smaller share the font's texture, so text and sprites of a
// panel are drawn together (ImGui starts a new draw call at every change of texture).
constexpr int kAtlasMaxSprite = 160;
constexpr int kAtlasPad = 2;

// The atlas keeps one channel, coverage, and is read as white with that alpha: it holds only
// white-on-transparent art (the glyphs and the UI sprites), a quarter of an RGBA page's memory.
bool whiteOnly(const unsigned char* rgba, int w, int h) {
    for (long i = 0, n = static_cast<long>(w) * h * 4; i < n; i += 4)
        if (rgba[i] != 255 || rgba[i + 1] != 255 || rgba[i + 2] != 255) return false;
    return true;
}

ImTextureID texId(unsigned id) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)); }

ImU32 col(const Color& c, float alpha = 1.f) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, mathf::Clamp01(c.a * alpha)));
}
}  // namespace

// Where a sprite's pixels are: a texture and the part of it the sprite covers.
struct UiSpriteTex {
    unsigned tex = 0;  // 0: the shared atlas (the font texture)
    Vector2 uv0{0.f}, uv1{1.f};  // at the sprite's bottom-left and top-right corners
    Vector2 size{0.f};           // pixels
};

struct UiRenderer::State {
    ImGuiContext* ctx = nullptr;
    ImFont* fonts[2][kFontCount] = {};
    int height = 0;
    std::unordered_map<std::string, UiSpriteTex> atlas;  // sprite name -> place in the font texture
    ImVec2 whiteUv{0, 0};
    // y-up screen pixels to ImGui's y-down ones.
    ImVec2 P(float x, float y) const { return ImVec2(x, static_cast<float>(height) - y); }
    ImFont* font(float px, bool bold) const {
        for (int i = 0; i < kFontCount; ++i)
            if (kFontSizes[i] >= px) return fonts[bold][i];
        return fonts[bold][kFontCount - 1];
    }
};

namespace {

// Where DejaVu Sans is looked for, in order.
std::vector<std::filesystem::path> fontFolders() {
    namespace fs = std::filesystem;
    return {fs::path("/usr/share/fonts/truetype/dejavu"), assetsDir() / "fonts", fs::path("/usr/share/fonts/TTF"),
            fs::path("/usr/share/fonts/dejavu")};
}

const char* fontFile(bool bold) { return bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"; }

}  // namespace

std::string UiRenderer::fontPath(bool bold) {
    for (const auto& folder : fontFolders()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder / fontFile(bold), ec)) return (folder / fontFile(bold)).string();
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
    // Printable ASCII and the few signs the game writes (×, ·, …, the bullet).
    static const ImWchar kGlyphs[] = {0x0020, 0x007E, 0x00B7, 0x00B7, 0x00D7, 0x00D7, 0x2022, 0x2022, 0x2026, 0x2026, 0};
    io.Fonts->TexDesiredWidth = 2048;
    io.Fonts->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;  // only the rows the glyphs use
    // Glyphs at their own width: the baked sizes are near the drawn ones, and wider oversampling
    // would make the atlas (and the driver's copy of it) several times larger.
    ImFontConfig glyphCfg;
    glyphCfg.OversampleH = 1;
    glyphCfg.OversampleV = 1;
    // Each font file is read once for all its sizes and kept only until the atlas is built. The
    // atlas copies any data it is not told it owns (a copy per size, 10 MB at once): it is told so
    // while it builds, and told otherwise before anything could make it free our buffers.
    glyphCfg.FontDataOwnedByAtlas = true;
    std::vector<char> fontFiles[2];
    struct GiveBack {  // once the atlas is built, and on any way out before the buffers go
        ImFontAtlas& atlas;
        const std::vector<char>* files;
        void now() {
            for (ImFontConfig& c : atlas.ConfigData)
                if (c.FontData == files[0].data() || c.FontData == files[1].data()) c.FontDataOwnedByAtlas = false;
        }
        ~GiveBack() { now(); }
    } giveBack{*io.Fonts, fontFiles};
    for (int b = 0; b < 2; ++b) {
        const std::string path = fontPath(b == 1);
        if (!path.empty()) {
            std::ifstream in(path, std::ios::binary);
            fontFiles[b].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        for (int i = 0; i < kFontCount; ++i) {
            ImFont* f = nullptr;
            if (!fontFiles[b].empty())
                f = io.Fonts->AddFontFromMemoryTTF(fontFiles[b].data(), static_cast<int>(fontFiles[b].size()), kFontSizes[i], &glyphCfg, kGlyphs);
            if (!f) {
                if (i == 0) {
                    std::string folders;
                    for (const auto& folder : fontFolders()) folders += (folders.empty() ? "" : ", ") + folder.string();
                    log::warn("font file {} not found in {}; the UI uses the built-in font", fontFile(b == 1), folders);
                }
                ImFontConfig cfg;
                cfg.SizePixels = kFontSizes[i];
                f = io.Fonts->AddFontDefault(&cfg);
            }
            s_->fonts[b][i] = f;
        }
    }
    packSprites();
    giveBack.now();
    if (!imguiGlInit(why)) {
        ImGui::DestroyContext(s_->ctx);
        s_->ctx = nullptr;
        ImGui::SetCurrentContext(previous);
        return false;
    }
    // The driver has its copy now; the font files and the atlas pixels are not needed again
    // (a new context builds everything afresh).
    atlasBytes_ = static_cast<long>(io.Fonts->TexWidth) * io.Fonts->TexHeight;
    io.Fonts->ClearTexData();
    io.Fonts->ClearInputData();
    ImGui::SetCurrentContext(previous);
    return true;
}

void UiRenderer::packSprites() {
    // Every small PNG under assets/textures/ui joins the font atlas; larger ones stay apart.
    namespace fs = std::filesystem;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    struct Pending {
        std::string name;
        int rect;
        int w, h;
        std::vector<uint8_t> px;
    };
    std::vector<Pending> pending;
    const fs::path root = assetsDir() / "textures";
    std::error_code ec;
    if (fs::is_directory(root / "ui", ec)) {
        std::vector<fs::path> files;
        for (auto& e : fs::recursive_directory_iterator(root / "ui", ec)) {
            if (e.is_regular_file() && e.path().extension() == ".png") files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());  // the same atlas every run
        for (const fs::path& f : files) {
            // A larger picture is no atlas sprite: it is drawn as a texture of its own (and its
            // size, read first, decides that before a pixel is decoded).
            std::string why;
            std::optional<ImageRgba> image = loadImage(f, kAtlasMaxSprite, kTextureBudgetBytes, why);
            if (!image || !whiteOnly(image->rgba.data(), image->width, image->height)) continue;
            const int w = image->width, h = image->height;
            std::string name = fs::relative(f, root, ec).replace_extension().generic_string();
            const int id = atlas.AddCustomRectRegular(w + 2 * kAtlasPad, h + 2 * kAtlasPad);
            pending.push_back({std::move(name), id, w, h, std::move(image->rgba)});
        }
    }
    unsigned char* tex = nullptr;
    int tw = 0, th = 0;
    atlas.GetTexDataAsAlpha8(&tex, &tw, &th);  // builds the atlas; the GL backend uploads this buffer
    for (Pending& p : pending) {
        const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(p.rect);
        if (r && r->X != 0xFFFF && tex) {
            // The padding repeats the sprite's edge pixels, so filtering never reaches a neighbour.
            for (int y = 0; y < p.h + 2 * kAtlasPad; ++y) {
                const int sy = std::clamp(y - kAtlasPad, 0, p.h - 1);
                for (int x = 0; x < p.w + 2 * kAtlasPad; ++x) {
                    const int sx = std::clamp(x - kAtlasPad, 0, p.w - 1);
                    tex[(r->Y + y) * tw + r->X + x] = p.px[(sy * p.w + sx) * 4 + 3];
                }
            }
            const float u0 = static_cast<float>(r->X + kAtlasPad) / static_cast<float>(tw);
            const float u1 = static_cast<float>(r->X + kAtlasPad + p.w) / static_cast<float>(tw);
            const float vTop = static_cast<float>(r->Y + kAtlasPad) / static_cast<float>(th);
            const float vBottom = static_cast<float>(r->Y + kAtlasPad + p.h) / static_cast<float>(th);
            // uv0 at the sprite's bottom-left: atlas rows run downwards.
            s_->atlas[p.name] = {0, {u0, vBottom}, {u1, vTop}, {static_cast<float>(p.w), static_cast<float>(p.h)}};
        }
    }
    s_->whiteUv = atlas.TexUvWhitePixel;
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

Color tintBy(Color c, Color t) { return {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a}; }

struct Painter {
    ImDrawList* dl;
    UiRenderer::State* s;
    GlRenderer& gl;
    int height;

    ImVec2 P(float x, float y) const { return ImVec2(x, static_cast<float>(height) - y); }
    ImVec2 P(Vector2 v) const { return P(v.x, v.y); }

    // Where a sprite's pixels are ("" is plain white).
    UiSpriteTex sprite(const std::string& name) const {
        if (name.empty()) return {0, {s->whiteUv.x, s->whiteUv.y}, {s->whiteUv.x, s->whiteUv.y}, {1, 1}};
        std::string key = name;
        if (key.size() > 4 && key.compare(key.size() - 4, 4, ".png") == 0) key.resize(key.size() - 4);
        if (auto it = s->atlas.find(key); it != s->atlas.end()) return it->second;
        return {gl.texture(name), {0, 0}, {1, 1}, {0, 0}};
    }
    ImTextureID idOf(const UiSpriteTex& t) const { return t.tex ? texId(t.tex) : ImGui::GetIO().Fonts->TexID; }
    // A point of the sprite (0..1 from its bottom-left) in texture coordinates.
    static ImVec2 uvAt(const UiSpriteTex& t, Vector2 f) {
        return ImVec2(t.uv0.x + (t.uv1.x - t.uv0.x) * f.x, t.uv0.y + (t.uv1.y - t.uv0.y) * f.y);
    }

    // A rectangle (y-up pixels) showing the part f0..f1 of the sprite (fractions from its bottom-left).
    void rect(const ui::Rect& r, const UiSpriteTex& t, ImU32 c, Vector2 f0 = {0, 0}, Vector2 f1 = {1, 1}) {
        if (r.width <= 0 || r.height <= 0) return;
        // Texture rows run top to bottom in the file: v flips with y.
        dl->AddImage(idOf(t), P(r.xMin(), r.yMax()), P(r.xMax(), r.yMin()), uvAt(t, {f0.x, f1.y}), uvAt(t, {f1.x, f0.y}), c);
    }
    void rect(const ui::Rect& r, unsigned tex, ImU32 c, Vector2 uv0 = {0, 0}, Vector2 uv1 = {1, 1}) {
        if (r.width <= 0 || r.height <= 0) return;
        dl->AddImage(texId(tex), P(r.xMin(), r.yMax()), P(r.xMax(), r.yMin()), ImVec2(uv0.x, 1 - uv1.y), ImVec2(uv1.x, 1 - uv0.y), c);
    }

    // Nine parts: corners at their border size, edges stretched along, the middle both ways.
    void sliced(const ui::Rect& r, const UiSpriteTex& t, const ui::SpriteInfo& info, float unitsToPixels, ImU32 c) {
        if (r.width <= 0 || r.height <= 0) return;
        float b[4];  // left, bottom, right, top in screen pixels
        for (int i = 0; i < 4; ++i) b[i] = info.border[i] * unitsToPixels;
        // Borders never overlap: shrink them together when the rectangle is too small.
        const float kx = b[0] + b[2] > r.width ? r.width / (b[0] + b[2]) : 1.f;
        const float ky = b[1] + b[3] > r.height ? r.height / (b[1] + b[3]) : 1.f;
        b[0] *= kx, b[2] *= kx, b[1] *= ky, b[3] *= ky;
        const float xs[4] = {r.xMin(), r.xMin() + b[0], r.xMax() - b[2], r.xMax()};
        const float ys[4] = {r.yMin(), r.yMin() + b[1], r.yMax() - b[3], r.yMax()};
        const float sw = info.size.x > 0 ? info.size.x : 1.f, sh = info.size.y > 0 ? info.size.y : 1.f;
        const float fx[4] = {0.f, info.border[0] / sw, 1.f - info.border[2] / sw, 1.f};
        const float fy[4] = {0.f, info.border[1] / sh, 1.f - info.border[3] / sh, 1.f};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                const ui::Rect part = ui::Rect::fromMinMax({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]});
                rect(part, t, c, {fx[i], fy[j]}, {fx[i + 1], fy[j + 1]});
            }
    }

    // A radial sector of rectangle `r` from `startDeg` sweeping `sweepDeg` (counter-clockwise
    // positive, y up), as a fan of triangles clipped to the rectangle.
    void radial(const ui::Rect& r, const UiSpriteTex& t, ImU32 c, float startDeg, float sweepDeg) {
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
        auto uvOf = [&](Vector2 p) { return uvAt(t, {(p.x - r.x) / r.width, (p.y - r.y) / r.height}); };
        dl->PushTextureID(idOf(t));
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

    // Text laid out in `r` (y-up pixels) at `px` pixels, with an outline of `outline` pixels.
    void text(const ui::Rect& r, const std::string& str, float px, ImU32 c, ui::TextAlignment align, bool bold,
              float outline = 0.f, ImU32 outlineColor = 0) {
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
        const bool fakeBold = bold && f == s->font(px, false);
        for (auto& [b, e] : lines) {
            const ImVec2 sz = f->CalcTextSizeA(px, FLT_MAX, 0.f, b, e);
            const float x = col3 == 0 ? r.xMin() : col3 == 1 ? r.center().x - sz.x * 0.5f : r.xMax() - sz.x;
            const ImVec2 pos = P(x, top);
            if (outline > 0.25f) {
                // Eight copies around the glyphs, under them.
                for (int k = 0; k < 8; ++k) {
                    const float ang = static_cast<float>(k) * mathf::PI / 4.f;
                    dl->AddText(f, px, ImVec2(pos.x + std::cos(ang) * outline, pos.y + std::sin(ang) * outline), outlineColor, b, e);
                }
            }
            dl->AddText(f, px, pos, c, b, e);
            if (fakeBold) dl->AddText(f, px, ImVec2(pos.x + 1, pos.y), c, b, e);
            top -= lineH;
        }
    }

    // A rounded rectangle filled or outlined (y-up pixels), through the shared white pixel.
    void roundRect(const ui::Rect& r, ImU32 c, float rounding, float thickness = 0.f) {
        if (r.width <= 0 || r.height <= 0) return;
        rounding = std::min(rounding, std::min(r.width, r.height) * 0.5f);
        if (thickness > 0.f) dl->AddRect(P(r.xMin(), r.yMax()), P(r.xMax(), r.yMin()), c, rounding, 0, thickness);
        else dl->AddRectFilled(P(r.xMin(), r.yMax()), P(r.xMax(), r.yMin()), c, rounding);
    }
};

float uiStyleNumber(const char* path, float fallback) {
    const auto v = style::lookup(path);
    return v && v->is_number() ? v->get<float>() : fallback;
}

Color uiStyleColor(const char* path, Color fallback) {
    const auto v = style::lookup(path);
    Color c = fallback;
    if (v && v->is_string()) detail::parseHexColor(v->get<std::string>(), c);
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
    const UiSpriteTex white = pt.sprite("");

    // Controls: the colour their state gives their graphic, and how far a pressed one sinks.
    std::map<const ui::Graphic*, Color> tints;
    std::map<const GameObject*, std::vector<ui::Selectable*>> controls;
    std::unordered_map<const GameObject*, Vector2> sunk;  // object -> offset in canvas units
    for (ui::Selectable* sel : world.findObjectsOfType<ui::Selectable>()) {
        const ui::Graphic* g = sel->targetGraphic.get();
        const ui::SelectionState st = sel->state();
        if (g) tints[g] = sel->tint();
        else if (auto* own = sel->gameObject().GetComponent<ui::Graphic>(); own && st == ui::SelectionState::Pressed)
            tints[own] = sel->pressedColor;
        if (st == ui::SelectionState::Pressed && sel->pressedOffset != Vector2(0.f))
            sunk[g ? &g->gameObject() : &sel->gameObject()] = sel->pressedOffset;
        controls[&sel->gameObject()].push_back(sel);
    }
    auto offsetOf = [&](const GameObject& go, float scale) {
        if (sunk.empty()) return Vector2(0.f);
        for (const Transform* t = &go.transform(); t; t = t->parent()) {
            if (auto it = sunk.find(&t->gameObject()); it != sunk.end()) return it->second * scale;
        }
        return Vector2(0.f);
    };
    std::vector<ui::Dropdown*> openLists;

    auto decorate = [&](ui::Selectable* sel, const ui::DrawItem& it, Vector2 shift) {
        ui::Rect r = sel->gameObject().GetComponent<ui::RectTransform>()->screenRect();
        r.x += shift.x, r.y += shift.y;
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
            // The fill sits inside the track, a little thinner, with round ends.
            if (vertical) { fill.x += r.width * 0.2f; fill.width *= 0.6f; }
            else { fill.y += r.height * 0.2f; fill.height *= 0.6f; }
            pt.roundRect(fill, col(tintBy(sl->fillColor, sl->tint()), a), std::min(fill.width, fill.height) * 0.5f);
            if (sl->isInteractable()) {
                const ui::Rect at = along(sl->direction, t, t);
                const Vector2 c = vertical ? Vector2(r.center().x, at.y) : Vector2(at.x, r.center().y);
                const float rad = (vertical ? r.width : r.height) * 0.6f;
                dl->AddCircleFilled(pt.P(c), rad, col(tintBy(sl->handleColor, sl->tint()), a), 24);
            }
        } else if (auto* sb = dynamic_cast<ui::Scrollbar*>(sel)) {
            const float size = sb->size(), v = sb->value();
            const float from = (1.f - size) * v;
            const ui::Rect h = along(sb->direction, from, from + size);
            pt.roundRect(h, col(tintBy(sb->handleColor, sb->tint()), a), std::min(h.width, h.height) * 0.5f);
        } else if (auto* dd = dynamic_cast<ui::Dropdown*>(sel)) {
            // The arrow at the right end, in the caption's colour.
            const float h = r.height * 0.2f;
            const Vector2 c(r.xMax() - r.height * 0.5f, r.center().y);
            const Color arrow = dd->captionText ? dd->captionText->color : Color{0.2f, 0.2f, 0.2f, 1};
            dl->AddTriangleFilled(pt.P(c.x - h, c.y + h * 0.5f), pt.P(c.x + h, c.y + h * 0.5f), pt.P(c.x, c.y - h * 0.6f), col(arrow, a));
            if (dd->isExpanded()) openLists.push_back(dd);
        }
    };

    for (const ui::DrawItem& it : ui::drawList(world)) {
        ui::Graphic* g = it.graphic;
        const float scale = it.canvas ? it.canvas->scaleFactor() : 1.f;
        const Vector2 shift = offsetOf(g->gameObject(), scale);
        ui::Rect r = it.screenRect;
        r.x += shift.x, r.y += shift.y;
        // Under a mask only the part inside it shows, as hit-testing sees it.
        const bool clipped = it.clipped;
        if (clipped) dl->PushClipRect(pt.P(it.clip.xMin(), it.clip.yMax()), pt.P(it.clip.xMax(), it.clip.yMin()), true);
        Color c = g->color;
        if (auto t = tints.find(g); t != tints.end()) c = tintBy(c, t->second);
        if (auto* img = dynamic_cast<ui::Image*>(g)) {
            const UiSpriteTex tex = pt.sprite(img->sprite);
            const std::optional<ui::SpriteInfo> info = img->type == ui::ImageType::Sliced ? ui::spriteInfo(img->sprite) : std::nullopt;
            if (info) {
                const float ppu = img->pixelsPerUnitMultiplier > 0.f ? img->pixelsPerUnitMultiplier : 1.f;
                pt.sliced(r, tex, *info, scale / ppu, col(c, it.alpha));
            } else if (img->type == ui::ImageType::Filled && img->fillMethod == ui::FillMethod::Radial360) {
                const ui::RadialFill rf = img->radialFill();
                pt.radial(r, tex, col(c, it.alpha), rf.startDegrees, rf.sweepDegrees);
            } else {
                ui::Rect vis = img->visibleScreenRect();
                vis.x += shift.x, vis.y += shift.y;
                const Vector2 f0 = r.width > 0 && r.height > 0 ? Vector2((vis.x - r.x) / r.width, (vis.y - r.y) / r.height) : Vector2(0.f);
                const Vector2 f1 = r.width > 0 && r.height > 0 ? Vector2((vis.xMax() - r.x) / r.width, (vis.yMax() - r.y) / r.height) : Vector2(1.f);
                if (img->preserveAspect && tex.size.x > 0 && tex.size.y > 0 && img->type == ui::ImageType::Simple) {
                    // Fit the sprite's shape inside the rectangle, centred.
                    const float k = std::min(r.width / tex.size.x, r.height / tex.size.y);
                    const Vector2 sz = tex.size * k;
                    vis = {r.center().x - sz.x * 0.5f, r.center().y - sz.y * 0.5f, sz.x, sz.y};
                }
                pt.rect(vis, tex, col(c, it.alpha), f0, f1);
            }
        } else if (auto* raw = dynamic_cast<ui::RawImage*>(g)) {
            pt.rect(r, gl.texture(raw->texture), col(c, it.alpha), raw->uvRect.min(), raw->uvRect.max());
        } else if (auto* tx = dynamic_cast<ui::Text*>(g)) {
            const bool bold = tx->fontStyle == ui::FontStyle::Bold || tx->fontStyle == ui::FontStyle::BoldAndItalic;
            pt.text(r, tx->text, static_cast<float>(tx->fontSize) * scale, col(c, it.alpha), tx->alignment, bold,
                    tx->outlineWidth * scale, col(tx->outlineColor, it.alpha * c.a));
        }
        if (auto cs = controls.find(&g->gameObject()); cs != controls.end()) {
            for (ui::Selectable* sel : cs->second) decorate(sel, it, shift);
        }
        if (clipped) dl->PopClipRect();
    }

    // The keyboard / controller focus, over everything but open lists.
    if (auto* nav = world.findService<ui::Navigation>(); nav && nav->outlineShown()) {
        ui::Selectable* f = nav->focused();
        auto* rt = f ? f->gameObject().GetComponent<ui::RectTransform>() : nullptr;
        ui::Canvas* cv = f ? ui::shownCanvasOf(f->gameObject()) : nullptr;
        if (rt && cv) {
            const float scale = cv->scaleFactor();
            const float gap = uiStyleNumber("focus.gap", 4.f) * scale, w = uiStyleNumber("focus.width", 4.f) * scale;
            ui::Rect r = rt->screenRect();
            const Vector2 shift = offsetOf(f->gameObject(), scale);
            r = {r.x + shift.x - gap - w * 0.5f, r.y + shift.y - gap - w * 0.5f, r.width + 2 * gap + w, r.height + 2 * gap + w};
            const float radius = (f->focusRadius >= 0.f ? f->focusRadius : uiStyleNumber("button.radius", 18.f)) * scale + gap;
            pt.roundRect(r, col(uiStyleColor("focus", Color{1, 0.78f, 0.16f, 1})), radius, w);
        }
    }

    // Open dropdown lists, over everything, one row per option.
    for (ui::Dropdown* dd : openLists) {
        const ui::RectTransform* rt = dd->gameObject().GetComponent<ui::RectTransform>();
        const ui::Rect r = rt->screenRect();
        const float scale = rt->canvas() ? rt->canvas()->scaleFactor() : 1.f;
        const float px = dd->captionText ? static_cast<float>(dd->captionText->fontSize) * scale : r.height * 0.5f;
        const bool keys = dd->isFocused();
        for (size_t i = 0; i < dd->options().size(); ++i) {
            const ui::Rect row = dd->optionRect(static_cast<int>(i));
            const bool chosen = static_cast<int>(i) == dd->value();
            pt.rect(row, white, col(chosen ? dd->selectedColor : dd->listColor));
            pt.text(ui::Rect{row.x + r.height * 0.3f, row.y, row.width, row.height}, dd->options()[i], px, col(dd->listTextColor),
                    ui::TextAlignment::MiddleLeft, false);
            if (keys && static_cast<int>(i) == dd->highlightedOption())
                pt.roundRect({row.x + 2, row.y + 2, row.width - 4, row.height - 4}, col(uiStyleColor("focus", Color{1, 0.78f, 0.16f, 1})),
                             4.f * scale, 3.f * scale);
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
                    if (cmd.centred) centred(col(cmd.color));
                    else dl->AddText(f, px, a, col(cmd.color), cmd.text.c_str(), nullptr, cmd.rect.width > 0 ? cmd.rect.width : 0.f);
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
                case GuiCommand::Kind::Texture: {
                    const UiSpriteTex t = pt.sprite(cmd.text);
                    dl->AddImage(pt.idOf(t), a, b, Painter::uvAt(t, {0, 1}), Painter::uvAt(t, {1, 0}), col(cmd.color));
                    break;
                }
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
        }
    }

    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i) {
        for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) drawCalls_ += cmd.ElemCount > 0 && !cmd.UserCallback ? 1 : 0;
    }
    imguiGlRender(data, gl.texturedProgram());
    ImGui::SetCurrentContext(previous == s_->ctx ? nullptr : previous);
}

}  // namespace zel
