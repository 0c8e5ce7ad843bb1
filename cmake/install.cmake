# What `cmake --install` puts under the prefix: the program in bin/, its assets in
# share/zelvaro/ (where the program looks for them, relative to itself).
include(GNUInstallDirs)
install(TARGETS zelvaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zelvaro
        PATTERN "*.md" EXCLUDE)
