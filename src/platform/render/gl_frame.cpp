// A frame of the OpenGL renderer: what is drawn is gathered once, the sun's shadow map drawn,
// then every camera by depth: opaque meshes, the sky, blended meshes, particles and motion blur;
// last, the off-screen picture is shown in the window. The renderer's state: gl_renderer_impl.h.
#include "platform/core/game_object.h"
#include "platform/render/camera.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/gl_renderer_impl.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"
#include "platform/render/render_scene.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zel {

namespace {

// One mesh to draw, gathered before the camera loop and shared by every camera. The mesh and
// material are borrowed pointers, so the renderers and batches they come from must stay alive and
// in place until renderWorld returns.
struct DrawItem {
    const gl::GpuMesh* mesh;
    glm::mat4 model;
    const Material* material;
    bool castShadows;
    // Overwritten for each camera that keeps the item after culling. Opaque items are sorted by it
    // as well as blended ones.
    float distance;  // to the camera, for blended items
    Bounds worldBounds;
    int layer;
};

// Planes of a view-projection matrix, for culling bounding spheres.
struct Frustum {
    glm::vec4 planes[6];
    // GLM stores columns, so the matrix is transposed to make t[i] its row i. A point is inside
    // when -w <= x, y, z <= w in clip space; each of these six tests is a sum or difference of row
    // 3 and another row. Dividing by the normal's length turns the plane equation into a distance
    // in world units, which visible() needs to compare it with a radius.
    explicit Frustum(const glm::mat4& m) {
        const glm::mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
        for (auto& p : planes) p /= glm::length(glm::vec3(p));
    }
    // Rejects a sphere once it lies wholly behind one plane: at a signed distance of -3, radius 2
    // is rejected and radius 4 is kept. A sphere near a corner of the frustum may be kept although
    // it is outside, which costs a draw but loses nothing from the picture.
    bool visible(const Vector3& c, float r) const {
        for (auto& p : planes) {
            if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
        }
        return true;
    }
};

// Gives the axis-aligned box around the transformed box without visiting its eight corners. The
// centre goes through the whole matrix, the extents through the absolute values of its 3x3 part;
// m[j][i] is column j, row i. Extents (1, 2, 3) turned 90 degrees about Y become (3, 2, 1).
Bounds transformBounds(const Bounds& b, const glm::mat4& m) {
    const Vector3 c = Vector3(m * glm::vec4(b.center, 1));
    Vector3 e(0.f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) e[i] += std::fabs(m[j][i]) * b.extents[j];
    return {c, e};
}

// Drops the alpha. The result is a temporary, so &rgb(c)[0] may be passed straight to a glUniform
// call but must not be kept beyond that statement.
glm::vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

}  // namespace

// Draws one frame, with the GL context current. Width and height are the window's pixels; cameras
// draw into a target of tw by th pixels that is stretched over the window at the end. Passes hand
// GL state (depth writes, blending, culling, bound program) on to the next one, so moving a pass
// means checking what it inherits and what it leaves behind.
void GlRenderer::renderWorld(World& world, int width, int height) {
    Impl& I = *impl_;
    stats_ = {};
    ++I.frame;
    I.resetRuns();
    if (I.frame % 120 == 0) I.purge();
    // A minimised window can report a size of 0, which would divide by zero in sx and sy below.
    width = std::max(width, 1);
    height = std::max(height, 1);

    const QualityLevel& q = QualitySettings::current();
    // The quality level's own scale, times the player's render scale (a setting of its own).
    const float scale = q.renderScale * QualitySettings::GetRenderScale();
    // For example, a 1920 x 1080 window with a level scale of 0.75 and a player scale of 0.5 gives
    // 0.375, so a 720 x 405 target.
    const int tw = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int th = std::max(1, static_cast<int>(std::lround(height * scale)));
    stats_.sceneWidth = tw;
    stats_.sceneHeight = th;
    // Window pixels to target pixels. Taken from the rounded sizes rather than from scale, so that
    // the window's right and top edges land exactly on tw and th.
    const float sx = static_cast<float>(tw) / static_cast<float>(width);
    const float sy = static_cast<float>(th) / static_cast<float>(height);
    // A level may ask for more samples than the context has (ES 3.0 promises only 4).
    const int msaa = std::min(q.msaaSamples, I.maxSamples);
    I.scene.ensure(tw, th, msaa, true);
    // The single-sample copy is needed only with multisampling, because GL does not stretch a
    // multisampled picture in a blit.
    if (msaa > 0) I.resolved.ensure(tw, th, 0, false);
    else I.resolved.destroy();

    glBindFramebuffer(GL_FRAMEBUFFER, I.scene.fbo);
    glViewport(0, 0, tw, th);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    // glClear obeys both the scissor box and the depth mask, so the scissor test is turned off and
    // depth writes are turned on before it. The shadow map's clear below relies on the same two
    // settings.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Stays off through the shadow pass, so casters are drawn there from both sides. The camera
    // loop turns it on around the mesh draws.
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Game triangles run clockwise seen from the front (left-handed world).
    glFrontFace(GL_CW);

    // What is drawn, gathered once for every camera.
    std::vector<DrawItem> items;
    for (MeshRenderer* r : world.findObjectsOfType<MeshRenderer>()) {
        // Renderers with a batch index are left out here; the batches of RenderScene join the list
        // below.
        if (r->staticBatch() >= 0) continue;
        auto* f = r->gameObject().GetComponent<MeshFilter>();
        if (!f) continue;
        auto m = f->sharedMesh();
        const gl::GpuMesh* g = I.upload(m);
        if (!g) continue;
        const glm::mat4 model = r->transform().localToWorldMatrix();
        // The material is pointed to, not copied. The bounds are moved to world space once here,
        // so the light and every camera can cull with them.
        items.push_back({g, model, &r->material, r->castShadows, 0.f, transformBounds(m->bounds(), model), r->gameObject().layer()});
    }
    auto& batches = world.service<RenderScene>();
    batches.refreshBatches();
    for (auto& b : batches.batches()) {
        const gl::GpuMesh* g = I.upload(b.mesh);
        if (!g) continue;
        // A batch is drawn with the identity matrix and its mesh bounds serve as world bounds, so
        // its vertices must already be in world space.
        items.push_back({g, glm::mat4(1.f), &b.material, b.castShadows, 0.f, b.mesh->bounds(), b.layer});
    }

    // Lights.
    Light* sun = nullptr;
    std::vector<Light*> locals;
    for (Light* l : world.findObjectsOfType<Light>()) {
        if (l->type == LightType::Directional) {
            // The strongest directional light becomes the sun, and the first one found wins a tie:
            // of 0.5, 1.2 and 1.2, the second is taken. Other directional lights add nothing to
            // the frame.
            if (!sun || l->intensity > sun->intensity) sun = l;
        } else if (l->intensity > 0 && l->range > 0) {
            locals.push_back(l);  // a dark lamp (a brake light off) takes none of the few slots
        }
    }
    const RenderSettings& rs = RenderSettings::current();

    // The directional light's shadow map, around the main camera.
    glm::mat4 lightViewProj(1.f);
    bool useShadow = false;
    Camera* mainCam = Camera::main();
    const std::vector<Camera*> cams = Camera::allCameras();
    // Without a tagged camera the shadows follow the one with the lowest depth.
    if (!mainCam && !cams.empty()) mainCam = cams.front();
    // The program is asked for last, so it is not requested when shadows are off anyway. If any
    // condition fails, useShadow stays false and the meshes are drawn with variants that lack
    // kShadowed.
    if (sun && sun->shadows && q.shadowResolution > 0 && mainCam && I.depthProgram()) {
        I.ensureShadow(q.shadowResolution);
        const float dist = 60.f;
        // The covered box is centred 24 units ahead of the camera (60 * 0.4) and reaches 36 units
        // to each side, so most of the map is spent on what lies in front.
        const Vector3 focus = mainCam->transform().position() + mainCam->transform().forward() * (dist * 0.4f);
        Vector3 dir = glm::normalize(sun->transform().forward());
        // lookAt needs an up vector that is not parallel to the view direction. With the sun
        // within about 8 degrees of vertical, Z is used in place of Y.
        const Vector3 up = std::fabs(dir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
        // The eye sits 150 units back towards the sun. With depths from 1 to 300, the box takes in
        // casters up to 149 units on the sun's side of the focus and 150 units beyond it.
        const glm::mat4 view = glm::lookAt(focus - dir * 150.f, focus, up);
        const glm::mat4 proj = glm::ortho(-dist * 0.6f, dist * 0.6f, -dist * 0.6f, dist * 0.6f, 1.f, 300.f);
        lightViewProj = proj * view;
        glBindFramebuffer(GL_FRAMEBUFFER, I.shadowFbo);
        glViewport(0, 0, I.shadowSize, I.shadowSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths slightly away from the light, so that a lit surface does not
        // shadow itself in stripes. It is switched off after the pass so camera depths are not
        // shifted.
        glPolygonOffset(1.5f, 3.f);
        glUseProgram(I.depth.id);
        glUniformMatrix4fv(I.depth.loc("uViewProj"), 1, GL_FALSE, &lightViewProj[0][0]);
        const Frustum fr(lightViewProj);
        for (auto& it : items) {
            // Camera layers are not looked at here: a mesh the main camera does not draw can still
            // cast a shadow.
            if (!it.castShadows || it.material->isBlended()) continue;
            if (!fr.visible(it.worldBounds.center, glm::length(it.worldBounds.extents))) continue;
            glUniformMatrix4fv(I.depth.loc("uModel"), 1, GL_FALSE, &it.model[0][0]);
            glBindVertexArray(it.mesh->vao);
            glDrawElements(GL_TRIANGLES, it.mesh->count, it.mesh->indexType, nullptr);
            ++stats_.shadowDrawCalls;
            I.handedOver(it.mesh->count / 3, stats_);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
        useShadow = true;
    }

    // Particles, gathered once.
    std::vector<ParticleSystem*> systems = world.findObjectsOfType<ParticleSystem>();

    for (Camera* cam : cams) {
        const ViewRect pr = cam->pixelRect();
        // The edges are rounded, not the sizes, so neighbouring views meet without a gap or
        // overlap. With sx = 0.5, two views 683 pixels wide share the edge 341.5, rounded to 342:
        // the first gets 342 pixels and the second 341, together 683.
        const int vx = static_cast<int>(std::lround(pr.x * sx)), vy = static_cast<int>(std::lround(pr.y * sy));
        const int vw = static_cast<int>(std::lround((pr.x + pr.width) * sx)) - vx;
        const int vh = static_cast<int>(std::lround((pr.y + pr.height) * sy)) - vy;
        // A skipped camera is not counted, so a frame in which all are skipped ends in the plain
        // window clear at the bottom.
        if (vw <= 0 || vh <= 0) continue;
        ++stats_.cameras;
        // Bound again for each camera, since the shadow pass or the motion blur of the camera
        // before may have left another framebuffer bound.
        glBindFramebuffer(GL_FRAMEBUFFER, I.scene.fbo);
        glViewport(vx, vy, vw, vh);
        glScissor(vx, vy, vw, vh);
        // The viewport does not limit glClear; the scissor box does. Without it a split-screen
        // camera would wipe the other views.
        glEnable(GL_SCISSOR_TEST);
        const glm::mat4 viewProj = cam->projectionMatrix() * cam->worldToCameraMatrix();
        switch (cam->clearFlags) {
            case CameraClearFlags::SolidColor: {
                const Color& c = cam->backgroundColor;
                glClearColor(c.r, c.g, c.b, 1.f);
                glDepthMask(GL_TRUE);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            }
            case CameraClearFlags::Skybox:  // the sky is drawn behind the opaque meshes, below
            // The colour is kept, so a Depth camera draws its meshes over the picture of the
            // cameras before it, and their depth no longer hides anything.
            case CameraClearFlags::Depth:
                glDepthMask(GL_TRUE);
                glClear(GL_DEPTH_BUFFER_BIT);
                break;
            // Depth is kept too, so meshes of earlier cameras in this area can still hide this
            // camera's.
            case CameraClearFlags::Nothing:
                break;
        }

        glEnable(GL_DEPTH_TEST);
        // LEQUAL lets the sky, drawn at depth 1, pass where the buffer still holds the cleared
        // value 1; LESS would reject it everywhere.
        glDepthFunc(GL_LEQUAL);
        glVertexAttrib4f(3, 1.f, 1.f, 1.f, 1.f);  // the colour of meshes without vertex colours
        const Vector3 camPos = cam->transform().position();
        // With no sun the colour is black, so the stand-by direction just has to be a valid unit
        // vector.
        const Vector3 sunDir = sun ? glm::normalize(sun->transform().forward()) : Vector3(0, -1, 0);
        const glm::vec3 sunColor = sun ? rgb(sun->color) * sun->intensity : glm::vec3(0.f);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, useShadow ? I.shadowTex : 0);
        // Unit 1 keeps the shadow map for the whole camera. Unit 0 is made active again because
        // the later glBindTexture calls act on the active unit.
        glActiveTexture(GL_TEXTURE0);
        // The nearest point and spot lights.
        std::sort(locals.begin(), locals.end(), [&](Light* a, Light* b) {
            return glm::length(a->transform().position() - camPos) < glm::length(b->transform().position() - camPos);
        });
        // The limit must match the three arrays below. With 11 lamps in the scene, the 8 nearest
        // to this camera are used, whatever their range, so two cameras may light the same mesh
        // differently.
        const int nl = std::min<int>(8, static_cast<int>(locals.size()));
        glm::vec4 lp[8], lc[8], ld[8];
        for (int i = 0; i < nl; ++i) {
            Light* l = locals[i];
            lp[i] = glm::vec4(l->transform().position(), std::max(l->range, 1e-3f));
            // The fourth component tells the shader the kind of light: 2 for a spot, 1 for the
            // rest.
            lc[i] = glm::vec4(rgb(l->color) * l->intensity, l->type == LightType::Spot ? 2.f : 1.f);
            // The cosine of half the cone angle: a spotAngle of 60 degrees gives cos 30, about
            // 0.866. Point lights carry a value here as well.
            ld[i] = glm::vec4(glm::normalize(l->transform().forward()), std::cos(l->spotAngle * 0.5f * mathf::Deg2Rad));
        }
        // Bits that are the same for all meshes of this camera; the texture and specular bits are
        // added per item. The combined value also indexes prepared, so it must stay below
        // kMeshVariants.
        const unsigned camFeatures = (useShadow ? gl::kShadowed : 0u) | (nl > 0 ? gl::kLocalLights : 0u) |
                                     (!rs.fog ? 0u : rs.fogMode == FogMode::Linear ? gl::kFogLinear : gl::kFogExp2);
        // A program gets this camera's uniforms the first time it is used for the camera.
        bool prepared[gl::kMeshVariants] = {};
        // The mesh program now in use, kept to skip needless glUseProgram calls. Code that binds
        // another program before further mesh draws must reset it to null.
        gl::Program* current = nullptr;
        // Binds the variant for these features, or returns null so that draw() skips the item.
        // Uniform values belong to the program object and survive switching to another one, which
        // is why one upload per camera and variant is enough.
        auto useMeshProgram = [&](unsigned features) -> gl::Program* {
            gl::Program* P = I.meshProgram(features);
            if (!P) return nullptr;
            if (P != current) glUseProgram(P->id);
            current = P;
            if (prepared[features]) return P;
            prepared[features] = true;
            glUniformMatrix4fv(P->loc("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
            glUniformMatrix4fv(P->loc("uLightViewProj"), 1, GL_FALSE, &lightViewProj[0][0]);
            glUniform3fv(P->loc("uCamPos"), 1, &camPos[0]);
            glUniform3fv(P->loc("uAmbient"), 1, &rgb(rs.ambientLight)[0]);
            glUniform3fv(P->loc("uDirDir"), 1, &sunDir[0]);
            glUniform3fv(P->loc("uDirColor"), 1, &sunColor[0]);
            glUniform1f(P->loc("uShadowTexel"), useShadow ? 1.f / static_cast<float>(I.shadowSize) : 0.f);
            glUniform1i(P->loc("uTex"), 0);
            glUniform1i(P->loc("uShadow"), 1);
            glUniform1i(P->loc("uNumLights"), nl);
            // With no local lights the arrays are uninitialised, so they are not sent.
            if (nl) {
                glUniform4fv(P->loc("uLightPos"), nl, &lp[0][0]);
                glUniform4fv(P->loc("uLightColor"), nl, &lc[0][0]);
                glUniform4fv(P->loc("uLightDir"), nl, &ld[0][0]);
            }
            glUniform3fv(P->loc("uFogColor"), 1, &rgb(rs.fogColor)[0]);
            glUniform4f(P->loc("uFog"), 0.f, rs.fogDensity, rs.fogStartDistance, rs.fogEndDistance);
            glUniform3fv(P->loc("uSkyTop"), 1, &rgb(rs.skyTopColor)[0]);
            // The same choice as in the sky pass, so meshes and sky agree on the horizon colour.
            glUniform3fv(P->loc("uSkyHorizon"), 1, &rgb(rs.fog ? rs.fogColor : rs.skyHorizonColor)[0]);
            return P;
        };

        struct Queued {
            // Points into items, which must not grow or be reordered while the queues are in use.
            DrawItem* item;
            unsigned features;
            GLuint tex;
        };
        const Frustum fr(viewProj);
        std::vector<Queued> opaque, blended;
        for (auto& it : items) {
            if (!cam->drawsLayer(it.layer)) continue;
            if (!fr.visible(it.worldBounds.center, glm::length(it.worldBounds.extents))) continue;
            it.distance = glm::length(it.worldBounds.center - camPos);
            const GLuint tex = texture(it.material->texture);
            // An item whose texture resolves to the white one gets the cheaper untextured variant.
            const Queued q{&it, camFeatures | (tex != I.white ? gl::kTextured : 0u) | (it.material->isGlossy() ? gl::kSpecular : 0u), tex};
            (it.material->isBlended() ? blended : opaque).push_back(q);
        }
        // Opaque meshes by program, then near to far so hidden pixels fail the depth test
        // before they are shaded; blended ones far to near.
        std::sort(opaque.begin(), opaque.end(), [](const Queued& a, const Queued& b) {
            // The program comes first even against distance: an item with features 1 at 50 units
            // is drawn before one with features 2 at 5 units.
            return a.features != b.features ? a.features < b.features : a.item->distance < b.item->distance;
        });
        // Stable, so items at equal distance keep the order they were gathered in and do not swap
        // places at the whim of the sort.
        std::stable_sort(blended.begin(), blended.end(), [](const Queued& a, const Queued& b) { return a.item->distance > b.item->distance; });
        auto draw = [&](const Queued& q) {
            gl::Program* P = useMeshProgram(q.features);
            if (!P) return;
            const DrawItem& it = *q.item;
            const Material& m = *it.material;
            glUniformMatrix4fv(P->loc("uModel"), 1, GL_FALSE, &it.model[0][0]);
            // The inverse transpose keeps normals perpendicular to surfaces under uneven scale:
            // scaling by (2, 1, 1) multiplies normals by (0.5, 1, 1). It needs an invertible model
            // matrix.
            const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
            glUniformMatrix3fv(P->loc("uNormalMat"), 1, GL_FALSE, &nm[0][0]);
            glUniform4f(P->loc("uColor"), m.color.r, m.color.g, m.color.b, m.color.a);
            glUniform3f(P->loc("uEmission"), m.emission.r, m.emission.g, m.emission.b);
            if (q.features & gl::kSpecular) {
                glUniform4f(P->loc("uSpecular"), m.specular.r, m.specular.g, m.specular.b, m.shininess);
                glUniform1f(P->loc("uReflection"), m.reflection);
            }
            if (q.features & gl::kTextured) {
                glUniform2f(P->loc("uTexOffset"), m.textureOffset.x, m.textureOffset.y);
                glUniform2f(P->loc("uTexScale"), m.textureScale.x, m.textureScale.y);
            }
            glBindTexture(GL_TEXTURE_2D, q.tex);
            glBindVertexArray(it.mesh->vao);
            glDrawElements(GL_TRIANGLES, it.mesh->count, it.mesh->indexType, nullptr);
            ++stats_.drawCalls;
            stats_.triangles += it.mesh->count / 3;
            I.handedOver(it.mesh->count / 3, stats_);
        };
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        for (const Queued& q : opaque) draw(q);
        glDisable(GL_CULL_FACE);
        if (cam->clearFlags == CameraClearFlags::Skybox && I.skyProgram()) {
            // At the far plane, so only the pixels no opaque mesh covered are shaded.
            glDepthMask(GL_FALSE);
            glUseProgram(I.sky.id);
            // The sky program is now bound. Without this reset, a blended mesh using the last
            // opaque variant would skip glUseProgram and be drawn with the sky's program.
            current = nullptr;
            const glm::mat4 inv = glm::inverse(viewProj);
            glUniformMatrix4fv(I.sky.loc("uInvViewProj"), 1, GL_FALSE, &inv[0][0]);
            glUniform3fv(I.sky.loc("uTop"), 1, &rgb(rs.skyTopColor)[0]);
            glUniform3fv(I.sky.loc("uHorizon"), 1, &rgb(rs.fog ? rs.fogColor : rs.skyHorizonColor)[0]);
            glUniform3fv(I.sky.loc("uGround"), 1, &rgb(rs.skyGroundColor)[0]);
            glBindVertexArray(I.emptyVao);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            ++stats_.drawCalls;
        }
        glEnable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Blended meshes and particles are still tested against opaque depth but write none, so
        // they do not cut holes in each other. The particles below inherit this and the enabled
        // blending.
        glDepthMask(GL_FALSE);
        for (const Queued& q : blended) draw(q);
        glDisable(GL_CULL_FACE);

        // Particles: camera-facing quads, one draw per system.
        const Vector3 right = cam->transform().right(), up = cam->transform().up();
        std::vector<float> verts;
        bool particleReady = false;
        const Vector3 viewDir = cam->transform().forward();
        for (ParticleSystem* ps : systems) {
            if (ps->particles().empty() || !cam->drawsLayer(ps->gameObject().layer())) continue;
            if (!particleReady) {
                // No system can be drawn without the program, so the loop ends rather than trying
                // the next one.
                if (!I.particleProgram()) break;
                glUseProgram(I.particle.id);
                glUniformMatrix4fv(I.particle.loc("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
                glUniform1i(I.particle.loc("uTex"), 0);
                particleReady = true;
            }
            verts.clear();
            for (auto& p : ps->particles()) {
                // The share of life spent, which blends the two colours: age 1.5 of 2 gives 0.75,
                // three quarters of the way to endColor.
                const float t = mathf::Clamp01(p.age / p.lifetime);
                const Color& a = ps->startColor;
                const Color& b = ps->endColor;
                const float c[4] = {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
                const float size = ps->sizeAt(p);
                Vector3 rx = right * (size * 0.5f), uy = up * (size * 0.5f);
                if (ps->stretch > 0) {
                    // A streak along the motion as seen on screen.
                    const Vector3 across = p.velocity - viewDir * glm::dot(p.velocity, viewDir);
                    const float len = glm::length(across);
                    // A particle moving straight along the view has no direction on screen; it
                    // keeps the square quad, and the division by len is avoided.
                    if (len > 1e-4f) {
                        const Vector3 along = across / len;
                        // Half the streak's length. Size 0.2, speed 10 across the view and stretch
                        // 0.05 give 0.1 + 0.25 = 0.35, so a streak 0.7 long.
                        uy = along * (size * 0.5f + len * ps->stretch * 0.5f);
                        rx = glm::normalize(glm::cross(viewDir, along)) * (size * 0.5f);
                    }
                }
                const Vector3 corners[4] = {p.position - rx - uy, p.position + rx - uy, p.position + rx + uy, p.position - rx + uy};
                const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (int k : {0, 1, 2, 0, 2, 3}) {
                    // Nine floats per vertex: position, texture coordinates, colour. The attribute
                    // layout of particleVao, the division by 9 below and the motion blur quad all
                    // depend on this order.
                    verts.insert(verts.end(), {corners[k].x, corners[k].y, corners[k].z, uv[k][0], uv[k][1], c[0], c[1], c[2], c[3]});
                }
            }
            // Set for each system, as the one before may have used the other mode.
            glBlendFunc(GL_SRC_ALPHA, ps->additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
            glUniform1i(I.particle.loc("uSoft"), ps->texture.empty() ? 1 : 0);
            glBindTexture(GL_TEXTURE_2D, texture(ps->texture));
            glBindVertexArray(I.particleVao);
            glBindBuffer(GL_ARRAY_BUFFER, I.particleVbo);
            // All systems share one buffer. Giving it new storage each time lets the driver finish
            // earlier draws with the old data instead of waiting.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(verts.size() / 9));
            ++stats_.drawCalls;
            stats_.particles += ps->particleCount();
        }
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);

        // Motion blur: this camera's picture mixed with its last one.
        MotionBlur* mb = cam->gameObject().GetComponent<MotionBlur>();
        if (mb && mb->isActiveAndEnabled() && mb->blend() > 0) {
            auto& h = I.history[cam];
            h.lastFrame = I.frame;
            // Compared before ensure() changes the size. A resized target no longer holds a usable
            // picture, so this frame is only stored, not mixed.
            const bool resized = h.target.w != tw || h.target.h != th;
            h.target.ensure(tw, th, 0, false);
            if (resized) h.valid = false;
            glDisable(GL_SCISSOR_TEST);
            if (h.valid && I.particleProgram()) {
                // The last picture laid over this one with the blend as its opacity: the same mix
                // as a two-texture pass, without a copy of this picture or a program of its own.
                glBindFramebuffer(GL_FRAMEBUFFER, I.scene.fbo);
                glViewport(vx, vy, vw, vh);
                // The quad lies at depth 0 in clip space, so nearer meshes would otherwise hide
                // it.
                glDisable(GL_DEPTH_TEST);
                glEnable(GL_BLEND);
                // Colour becomes old * a + new * (1 - a), while the target's alpha is left alone.
                // The mix is stored as the next history, so trails fade step by step: with a blend
                // of 0.6, a white spot that vanishes to black leaves 0.6, then 0.36, then 0.216.
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
                glUseProgram(I.particle.id);
                const glm::mat4 identity(1.f);
                glUniformMatrix4fv(I.particle.loc("uViewProj"), 1, GL_FALSE, &identity[0][0]);
                glUniform1i(I.particle.loc("uTex"), 0);
                glUniform1i(I.particle.loc("uSoft"), 0);
                // The history is as large as the whole target, so the quad reads just this
                // camera's part of it. With the identity matrix its corners from -1 to 1 fill the
                // viewport.
                const float u0 = float(vx) / tw, v0 = float(vy) / th, u1 = float(vx + vw) / tw, v1 = float(vy + vh) / th;
                const float a = mb->blend();
                const float quad[6][9] = {{-1, -1, 0, u0, v0, 1, 1, 1, a}, {1, -1, 0, u1, v0, 1, 1, 1, a}, {1, 1, 0, u1, v1, 1, 1, 1, a},
                                          {-1, -1, 0, u0, v0, 1, 1, 1, a}, {1, 1, 0, u1, v1, 1, 1, 1, a}, {-1, 1, 0, u0, v1, 1, 1, 1, a}};
                glBindTexture(GL_TEXTURE_2D, h.target.color);
                glBindVertexArray(I.particleVao);
                glBindBuffer(GL_ARRAY_BUFFER, I.particleVbo);
                glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
                glDrawArrays(GL_TRIANGLES, 0, 6);
                ++stats_.drawCalls;
                glDisable(GL_BLEND);
                glEnable(GL_DEPTH_TEST);
            }
            glBindFramebuffer(GL_READ_FRAMEBUFFER, I.scene.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, h.target.fbo);
            // Saves the picture after mixing, so older frames live on in it. Source and
            // destination rectangles are identical, as a blit from a multisampled target requires
            // in ES 3.0.
            glBlitFramebuffer(vx, vy, vx + vw, vy + vh, vx, vy, vx + vw, vy + vh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            h.valid = true;
        }
    }
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);

    // Show the target in the window. With no camera it holds only the black it was cleared to:
    // the window is cleared the same (a software driver builds a program for its first blit).
    if (stats_.cameras == 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    GLuint src = I.scene.fbo;
    if (msaa > 0) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, I.scene.fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, I.resolved.fbo);
        // Resolves the samples at the same size first; the stretch to the window is a second blit.
        glBlitFramebuffer(0, 0, tw, th, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        src = I.resolved.fbo;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // At equal sizes NEAREST copies the pixels exactly; otherwise LINEAR smooths the scaling.
    glBlitFramebuffer(0, 0, tw, th, 0, 0, width, height, GL_COLOR_BUFFER_BIT, tw == width && th == height ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace zel
