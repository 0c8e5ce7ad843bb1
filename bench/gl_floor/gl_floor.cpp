// The software driver's own floor, for the game's memory figures: a bare SDL2 window with an
// OpenGL 3.3 core context (ES 3.0 when that is all there is) and one shader, drawing one
// triangle frame after frame, as the game's window is made (no depth buffer, double buffered).
// Nothing of the game is linked. Prints its peak resident memory in kB when it ends, and when its
// first frame reached the screen (the steady clock's nanoseconds, for the start-up floor).
// With "audio" it also opens the default audio output and a context on it, as the game does
// (the audio library's own part of the floor; no sound is played).
//
//   zelvaro_gl_floor [SECONDS] [audio]     (default 5; 1280 x 720)
#include <AL/alc.h>
#include <AL/efx.h>
#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long peakKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(f);
    return kb;
}

GLuint compile(GLenum kind, const char* src) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const bool audio = argc > 2 && std::strcmp(argv[2], "audio") == 0;
    ALCdevice* audioOut = nullptr;
    ALCcontext* audioContext = nullptr;
    if (audio) {
        // The game's request: no effect sends.
        const ALCint noSends[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
        audioOut = alcOpenDevice(nullptr);
        if (audioOut) audioContext = alcCreateContext(audioOut, noSends);
        if (!audioContext) {
            std::fprintf(stderr, "gl_floor: no audio output\n");
            return 2;
        }
        alcMakeContextCurrent(audioContext);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "gl_floor: %s\n", SDL_GetError());
        return 2;
    }
    bool es = false;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    for (int attempt = 0; attempt < 2 && !context; ++attempt) {
        es = attempt == 1;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        window = SDL_CreateWindow("gl floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720, SDL_WINDOW_OPENGL);
        if (window) context = SDL_GL_CreateContext(window);
        if (!context && window) {
            SDL_DestroyWindow(window);
            window = nullptr;
        }
    }
    if (!context) {
        std::fprintf(stderr, "gl_floor: no GL context: %s\n", SDL_GetError());
        return 2;
    }
    SDL_GL_SetSwapInterval(0);
    const std::string head = es ? "#version 300 es\nprecision mediump float;\n" : "#version 330 core\n";
    const std::string vs = head + "const vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));\n"
                                  "void main() { gl_Position = vec4(p[gl_VertexID], 0.0, 1.0); }\n";
    const std::string fs = head + "out vec4 color;\nvoid main() { color = vec4(0.2, 0.4, 0.8, 1.0); }\n";
    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vs.c_str()));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs.c_str()));
    glLinkProgram(program);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glUseProgram(program);
    const Uint64 start = SDL_GetTicks64();
    long frames = 0;
    std::chrono::steady_clock::time_point firstSwap{};
    bool quit = false;
    while (!quit && static_cast<double>(SDL_GetTicks64() - start) < seconds * 1000.0) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) quit = true;
        glViewport(0, 0, 1280, 720);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        SDL_GL_SwapWindow(window);
        if (frames == 0) firstSwap = std::chrono::steady_clock::now();
        ++frames;
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (audioContext) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(audioContext);
        alcCloseDevice(audioOut);
    }
    const long long swapNs = std::chrono::duration_cast<std::chrono::nanoseconds>(firstSwap.time_since_epoch()).count();
    std::printf("frames %ld peak_rss_kb %ld first_swap_steady_ns %lld\n", frames, peakKb(), swapNs);
    return 0;
}
