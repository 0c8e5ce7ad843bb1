// The browser build compiles the image reader and writer from the stb headers (the desktop
// links Debian's library, which carries them).
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
