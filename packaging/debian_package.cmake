# The Debian package: `cpack -G DEB` in a build tree configured for /usr (scripts/make-package.sh does
# both). Its dependencies come from dpkg-shlibdeps on the installed programs and libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plexwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Plexwright developers")
set(CPACK_PACKAGE_CONTACT "The Plexwright developers <maintainers@plexwright.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MPEG-2 transport stream builder for broadcast and authoring")
# CPack puts the summary before this as the synopsis line.
set(CPACK_PACKAGE_DESCRIPTION "Plexwright builds constant-rate MPEG-2 transport streams from MPEG video, MPEG
audio, AC-3 and numbered Targa image sequences, which it encodes itself.
.
The package holds the desktop program plexwright, its command-line twin
plexwright-cli (batches under GNU parallel or Slurm), the multiplexer on the
command line plexmux, the file tools mp2demux, mp2dur and cut2seq, and the
shared libraries libplexcore (the multiplexer, with a small C interface,
pkg-config and CMake files) and libpixenc (the encoder).")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/plexwright")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Files land where the programs were built to look for them.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Debian package: configure with -DCMAKE_INSTALL_PREFIX=/usr (scripts/make-package.sh does)")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libplexcore and libpixenc are in the package itself: dpkg-shlibdeps finds them in the staged tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_FULL_LIBDIR})
# A shlibs file and the ldconfig trigger for the shared libraries, and no maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/drop_maintainer_scripts.cmake)
# The desktop program loads Qt's platform plugins at run time, where dpkg-shlibdeps cannot see them;
# Help opens its pages through xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg, parallel, slurm-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
