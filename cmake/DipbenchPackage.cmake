# Installing and packaging as a desktop program: `cpack -G DEB` in a build
# folder makes a Debian package from what `cmake --install` puts in place.
# The shared-library dependencies come from dpkg-shlibdeps; the font is
# added by hand because nothing links it, yet without it every Chinese text
# is drawn as empty boxes.

set(DIPBENCH_METAINFO_ID local.dipbench.DIPBench)
configure_file(${PROJECT_SOURCE_DIR}/resources/metainfo/${DIPBENCH_METAINFO_ID}.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/${DIPBENCH_METAINFO_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${DIPBENCH_METAINFO_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Debian keeps a package's licence as its copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dipbench RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dipbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "workbench for a course in digital image processing")
set(CPACK_PACKAGE_DESCRIPTION
  "DIPBench opens one raster image at a time, fits it into its window and\nconverts, transforms, binarizes (typed threshold or Otsu), applies gamma\nand salt-and-pepper noise, shows the grey-level histogram and saves in any\nformat FreeImage writes. Its texts are in simplified Chinese.")
set(CPACK_PACKAGE_CONTACT "DIPBench developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-noto-cjk)
# The help page opens in the desktop's browser through xdg-open; on a
# Wayland session the program runs natively through Qt's Wayland plug-in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
include(CPack)
