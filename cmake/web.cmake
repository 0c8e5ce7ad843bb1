# The browser build's libraries (included by CMakeLists.txt when the toolchain is emscripten).
# Each gets the imported target name the desktop build finds through CMake or pkg-config, so the
# targets below it are written once for both. The compiled libraries come from scripts/web-deps
# (ZEL_WEB_DEPS, built from Debian's source packages); the header-only ones are Debian's -dev
# headers, reached through a folder of links (the host's /usr/include as a whole would shadow the
# browser's C library).
set(ZEL_WEB_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Where scripts/web-deps built the browser libraries")
set(ZEL_WEB_PREFIX "${ZEL_WEB_DEPS}/prefix")
if(NOT EXISTS "${ZEL_WEB_PREFIX}/.built-sdl2")
  message(FATAL_ERROR "the browser libraries are missing: run scripts/web-deps ${ZEL_WEB_DEPS}")
endif()

set(ZEL_WEB_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${ZEL_WEB_HEADERS}")
foreach(dir nlohmann glm fmt spdlog stb)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/install-deps")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${ZEL_WEB_HEADERS}/${dir}" SYMBOLIC)
endforeach()

# Every source: C++ exceptions caught (the runtime's guards rely on them) in WebAssembly's own form
# (emscripten's JavaScript form makes every call a destructor or handler guards a trip through
# JavaScript: the simulation ran 20-30 % slower with it), and the compatibility header for the
# browser's older C++ library.
set(ZEL_WEB_COMPAT "${CMAKE_SOURCE_DIR}/cmake/web/include")
add_compile_options(-fwasm-exceptions "SHELL:-include ${ZEL_WEB_COMPAT}/web_compat.h" -Wno-deprecated-experimental-coroutine)
add_link_options(-fwasm-exceptions)
include_directories(BEFORE SYSTEM "${ZEL_WEB_COMPAT}")

function(zel_web_interface name)
  cmake_parse_arguments(A "" "" "INCLUDES;LIBS;DEFINES;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  if(A_INCLUDES)
    set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${A_INCLUDES}")
  endif()
  if(A_LIBS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${A_LIBS}")
  endif()
  if(A_DEFINES)
    set_target_properties(${name} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${A_DEFINES}")
  endif()
  if(A_OPTIONS)
    set_target_properties(${name} PROPERTIES INTERFACE_LINK_OPTIONS "${A_OPTIONS}")
  endif()
endfunction()

# SDL2's own headers first: the sysroot keeps an SDL 1 set in include/SDL.
zel_web_interface(SDL2::SDL2 INCLUDES "${ZEL_WEB_PREFIX}/include/SDL2;${ZEL_WEB_PREFIX}/include"
  LIBS "${ZEL_WEB_PREFIX}/lib/libSDL2.a")
zel_web_interface(nlohmann_json::nlohmann_json INCLUDES "${ZEL_WEB_HEADERS}")
zel_web_interface(fmt::fmt INCLUDES "${ZEL_WEB_HEADERS}" DEFINES "FMT_HEADER_ONLY")
zel_web_interface(spdlog::spdlog INCLUDES "${ZEL_WEB_HEADERS}" LIBS fmt::fmt)
zel_web_interface(OpenAL::OpenAL OPTIONS "-lopenal")
zel_web_interface(SQLite::SQLite3 INCLUDES "${ZEL_WEB_PREFIX}/include" LIBS "${ZEL_WEB_PREFIX}/lib/libsqlite3.a")
zel_web_interface(Threads::Threads)
zel_web_interface(PkgConfig::EPOXY INCLUDES "${ZEL_WEB_COMPAT}" OPTIONS "-sMIN_WEBGL_VERSION=2;-sMAX_WEBGL_VERSION=2")
zel_web_interface(PkgConfig::BULLET INCLUDES "${ZEL_WEB_PREFIX}/include/bullet"
  LIBS "${ZEL_WEB_PREFIX}/lib/libBulletDynamics.a;${ZEL_WEB_PREFIX}/lib/libBulletCollision.a;${ZEL_WEB_PREFIX}/lib/libLinearMath.a")
zel_web_interface(PkgConfig::IMGUI INCLUDES "${ZEL_WEB_PREFIX}/include/imgui" LIBS "${ZEL_WEB_PREFIX}/lib/libimgui.a")
add_library(zel_web_stb STATIC "${CMAKE_SOURCE_DIR}/cmake/web/stb_impl.c")
target_include_directories(zel_web_stb PRIVATE "${ZEL_WEB_HEADERS}")
zel_web_interface(PkgConfig::STB INCLUDES "${ZEL_WEB_HEADERS}/stb" LIBS zel_web_stb)
set(GLM_INCLUDE_DIR "${ZEL_WEB_HEADERS}")
set(ZEL_IMGUI_BACKENDS "${ZEL_WEB_PREFIX}/include/imgui/backends")
zel_web_interface(GTest::gtest INCLUDES "${ZEL_WEB_PREFIX}/include" LIBS "${ZEL_WEB_PREFIX}/lib/libgtest.a")
zel_web_interface(GTest::gtest_main LIBS "${ZEL_WEB_PREFIX}/lib/libgtest_main.a;GTest::gtest")
zel_web_interface(GTest::gmock INCLUDES "${ZEL_WEB_PREFIX}/include" LIBS "${ZEL_WEB_PREFIX}/lib/libgmock.a;GTest::gtest")

# Link options of the browser build's executables (called once the targets exist):
#   zelvaro        the page's game: WebGL 2, Web Audio, the assets packed into zelvaro.data, the
#                  data folder kept in the browser's storage by web/zelvaro-pre.js
#   zelvaro_node   the same game for node (headless runs, the simulation-speed comparison),
#                  reading the host's files directly
#   zelvaro_tests  the suites under node
function(zel_web_targets)
  set(common -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=5242880)
  set(fonts /usr/share/fonts/truetype/dejavu)
  target_link_options(zelvaro PRIVATE ${common} -sENVIRONMENT=web -lidbfs.js -sEXIT_RUNTIME=0
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/zelvaro-pre.js"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@/assets/fonts/DejaVuSans.ttf"
    "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@/assets/fonts/DejaVuSans-Bold.ttf"
    "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_zel_web_lifecycle','_zel_web_back','_zel_web_tilt']"
    "-sEXPORTED_RUNTIME_METHODS=['FS','UTF8ToString']")
  set_property(TARGET zelvaro APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/web/zelvaro-pre.js")
  # What the page serves: the game, its loader and data, and web/page beside them.
  set_target_properties(zelvaro PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/site")

  add_executable(zelvaro_node src/main.cpp)
  zel_link(zelvaro_node)
  target_compile_definitions(zelvaro_node PRIVATE ZEL_SOURCE_ASSETS="${CMAKE_SOURCE_DIR}/assets")
  target_link_options(zelvaro_node PRIVATE ${common} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
  if(TARGET zelvaro_tests)
    target_link_options(zelvaro_tests PRIVATE ${common} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
  endif()

  # The page, its manifest, icons and service worker beside the game (scripts/web-site).
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  file(GLOB page_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/page/*")
  add_custom_target(zelvaro_site ALL
    COMMAND ${Python3_EXECUTABLE} "${CMAKE_SOURCE_DIR}/scripts/web-site" "${CMAKE_BINARY_DIR}/site"
    DEPENDS zelvaro ${page_files} "${CMAKE_SOURCE_DIR}/web/sw.js" VERBATIM)
endfunction()
