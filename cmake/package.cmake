# `make package`: a .deb of what cmake/install.cmake installs, under /usr. The libraries it
# links are found by dpkg-shlibdeps; what it opens at run time (the GL and EGL loaders, the
# font) is listed here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tovrin")
set(CPACK_PACKAGE_CONTACT "Tovrin <zelvaro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stunt-driving game on an elevated obstacle track")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Pick a level, pick a car in the garage, and drive a narrow road on pillars
over ramps, gaps, swinging blades, rolling trunks, falling slabs and moving
platforms to the finish. Eleven levels, ten cars; keyboard, game controller,
mouse or touch screen.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)
