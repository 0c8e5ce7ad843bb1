// The browser build draws through WebGL 2, which is OpenGL ES 3.0: the renderer's GL loader
// interface answered for that context (ES, version 3.0) over the ES 3 headers.
#pragma once
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

static inline bool epoxy_is_desktop_gl(void) { return false; }
static inline int epoxy_gl_version(void) { return 30; }
static inline bool epoxy_has_gl_extension(const char*) { return false; }
