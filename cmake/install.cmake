# What `cmake --install` puts under the prefix: the program in bin/, its assets in
# share/zelvaro/ (where the program looks for them, relative to itself), the desktop entry, the
# icons in the hicolor theme's sizes, the AppStream metadata and the man page (made from --help).
include(GNUInstallDirs)
set(ZEL_APP_ID com.tovrin.Zelvaro)
install(TARGETS zelvaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zelvaro
        PATTERN "*.md" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ZEL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${ZEL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Drawn by scripts/make-icon.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The man page is --help and --version laid out by scripts/make-man (section 6, games), so the
# two never disagree. A cross build cannot run the program it makes: it installs none.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(ZEL_MAN ${CMAKE_BINARY_DIR}/zelvaro.6.gz)
  add_custom_command(OUTPUT ${ZEL_MAN}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make-man $<TARGET_FILE:zelvaro> zelvaro.6
    COMMAND gzip -9nf zelvaro.6
    DEPENDS zelvaro ${CMAKE_SOURCE_DIR}/scripts/make-man WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
  add_custom_target(zelvaro_man ALL DEPENDS ${ZEL_MAN})
  install(FILES ${ZEL_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
