# Installation layout and the release package: a Debian package (CPack,
# generator DEB) on Linux, a zip archive for Windows.
#
#   cmake --install <build> [--prefix <dir>]   programs, manual pages, the library
#   cpack -G DEB                                (in the build folder) three packages, as Debian
#                                               ships a library: vorpack_<version>_<arch>.deb (the
#                                               programs, component programs), liblzh8-0_... (the
#                                               shared library, component lib), liblzh8-dev_...
#                                               (header, static library, .so link, pkg-config
#                                               and CMake files, component dev)
#   cpack -G ZIP                                (Windows build) vorpack-<version>-win64.zip, all in one
include(GNUInstallDirs)

install(TARGETS vorpack vorpack_nonstrict vorunpack
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
include(${CMAKE_CURRENT_LIST_DIR}/library_install.cmake)
set(VORPACK_MAN_SOURCE_DIR ${PROJECT_SOURCE_DIR}/man)

if(WIN32)
  # Windows has no man: the pages go in as plain text (formatted by groff
  # where this machine has it, else as their troff source), the licence as
  # a text file at the top of the archive.
  find_program(VORPACK_GROFF_EXECUTABLE groff)
  mark_as_advanced(VORPACK_GROFF_EXECUTABLE)
  set(vorpack_text_pages)
  foreach(page vorpack vorunpack)
    set(text ${PROJECT_BINARY_DIR}/doc/${page}.txt)
    if(VORPACK_GROFF_EXECUTABLE)
      # -P-cbou: no overstriking for bold and underline, no SGR escapes.
      add_custom_command(
        OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
        COMMAND ${VORPACK_GROFF_EXECUTABLE} -man -Tascii -P-cbou ${VORPACK_MAN_SOURCE_DIR}/${page}.1 > ${text}
        DEPENDS ${VORPACK_MAN_SOURCE_DIR}/${page}.1
        COMMENT "Formatting manual page ${page}.1 as text")
    else()
      add_custom_command(
        OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -E copy ${VORPACK_MAN_SOURCE_DIR}/${page}.1 ${text}
        DEPENDS ${VORPACK_MAN_SOURCE_DIR}/${page}.1
        VERBATIM)
    endif()
    list(APPEND vorpack_text_pages ${text})
  endforeach()
  add_custom_target(vorpack_text_pages ALL DEPENDS ${vorpack_text_pages})
  install(FILES ${vorpack_text_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT programs)
  # What the programs are for and what the folder holds, with Windows'
  # line ends, at the top of the archive.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows_readme.txt.in ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION . COMPONENT programs)
else()
  # Manual pages. Debian wants them compressed with gzip -9n; where gzip is
  # missing they are installed as they stand, which man reads just as well.
  # vorpack_nonstrict gets a copy of the vorpack page (which describes both
  # programs) under its own name, so that "man vorpack_nonstrict" finds it
  # without depending on how a man implementation resolves .so requests.
  find_program(VORPACK_GZIP_EXECUTABLE gzip)
  mark_as_advanced(VORPACK_GZIP_EXECUTABLE)

  set(vorpack_man_pages vorpack.1 vorunpack.1)
  set(vorpack_man_files)
  if(VORPACK_GZIP_EXECUTABLE)
    set(vorpack_man_build_dir ${PROJECT_BINARY_DIR}/man)
    foreach(page IN LISTS vorpack_man_pages)
      add_custom_command(
        OUTPUT ${vorpack_man_build_dir}/${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${vorpack_man_build_dir}
        COMMAND ${CMAKE_COMMAND} -E copy ${VORPACK_MAN_SOURCE_DIR}/${page} ${vorpack_man_build_dir}/${page}
        COMMAND ${VORPACK_GZIP_EXECUTABLE} -9 -n -f ${vorpack_man_build_dir}/${page}
        DEPENDS ${VORPACK_MAN_SOURCE_DIR}/${page}
        COMMENT "Compressing manual page ${page}"
        VERBATIM)
      list(APPEND vorpack_man_files ${vorpack_man_build_dir}/${page}.gz)
    endforeach()
    add_custom_target(vorpack_man_pages ALL DEPENDS ${vorpack_man_files})
    set(vorpack_man_suffix .gz)
    set(vorpack_man_dir ${vorpack_man_build_dir})
  else()
    set(vorpack_man_suffix "")
    set(vorpack_man_dir ${VORPACK_MAN_SOURCE_DIR})
  endif()

  install(FILES ${vorpack_man_dir}/vorpack.1${vorpack_man_suffix}
                ${vorpack_man_dir}/vorunpack.1${vorpack_man_suffix}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  install(FILES ${vorpack_man_dir}/vorpack.1${vorpack_man_suffix}
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          RENAME vorpack_nonstrict.1${vorpack_man_suffix} COMPONENT programs)

  # The licence, in the machine-readable form every Debian package carries
  # as /usr/share/doc/<package>/copyright.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE vorpack_license)
  string(REGEX REPLACE "\n$" "" vorpack_license "${vorpack_license}")
  string(REGEX REPLACE "\n\n" "\n.\n" vorpack_license "${vorpack_license}")
  string(REGEX REPLACE "\n" "\n " VORPACK_LICENSE_INDENTED " ${vorpack_license}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/liblzh8-0 COMPONENT lib)
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/liblzh8-dev COMPONENT dev)
endif()

set(VORPACK_PACKAGE_MAINTAINER "The vorpack project <vorpack@vorpack.invalid>"
    CACHE STRING "Maintainer field of the Debian packages (whoever builds them for a distribution sets their own)")

# A Debian changelog in each package's documentation (gzip -9n, as Debian
# wants it), for packages that are their own upstream.
if(NOT WIN32 AND VORPACK_GZIP_EXECUTABLE)
  foreach(VORPACK_DEB_PACKAGE vorpack liblzh8-0 liblzh8-dev)
    set(log ${PROJECT_BINARY_DIR}/debian/${VORPACK_DEB_PACKAGE}/changelog)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${log} @ONLY)
    add_custom_command(OUTPUT ${log}.gz COMMAND ${VORPACK_GZIP_EXECUTABLE} -9 -n -k -f ${log} DEPENDS ${log}
                       VERBATIM)
    list(APPEND vorpack_changelogs ${log}.gz)
  endforeach()
  add_custom_target(vorpack_changelogs ALL DEPENDS ${vorpack_changelogs})
  install(FILES ${PROJECT_BINARY_DIR}/debian/vorpack/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
  install(FILES ${PROJECT_BINARY_DIR}/debian/liblzh8-0/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/liblzh8-0 COMPONENT lib)
  install(FILES ${PROJECT_BINARY_DIR}/debian/liblzh8-dev/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/liblzh8-dev COMPONENT dev)
endif()

# The package is only described when this is the top-level project.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME vorpack)
set(CPACK_PACKAGE_VENDOR "vorpack")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_CONTACT ${VORPACK_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compressor and decompressor for the LZH8 format")
set(CPACK_PACKAGE_DESCRIPTION
"vorpack, vorpack_nonstrict and vorunpack turn files into LZH8 compressed
streams and back, writing for every input exactly the bytes the LZH8
compression algorithm defines. liblzh8, the C library beneath them, does
the same on memory buffers inside programs of your own.

LZH8 is a compressed format made of LZSS tokens (literal bytes and
back-references of 3 to 258 bytes) coded with two Huffman codes whose
code tables travel in the stream, behind a header that gives the
decoded size. It has no checksum: keep one beside a file to know that
it decodes to the right bytes.

This package provides vorpack, which compresses a file to LZH8 with a
32768-byte window and no back-reference to the preceding byte;
vorpack_nonstrict, the same compressor with a 65536-byte window that
may use that distance; and vorunpack, which decompresses an LZH8 file.
Each program takes an input path and an output path, and works on
whole files in memory. The codec itself is the library liblzh8, in the
packages liblzh8-0 and liblzh8-dev.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # One folder in the zip, named like the archive: bin/ (the programs and
  # liblzh8.dll), lib/ (the DLL's import library, the static library, the
  # pkg-config and CMake files), include/lzh8.h, share/doc/vorpack/ (the
  # manual pages as text), README.txt and LICENSE.txt.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vorpack-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_SOURCE_GENERATOR ZIP)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
# Each package's description begins with its own summary line; with a
# project summary set, CPack would put that one before each of them.
# CPack leaves the summary it would give itself out.
set(vorpack_summary "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_COMPONENTS_ALL programs lib dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VORPACK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME vorpack)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${vorpack_summary}
${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME liblzh8-0)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# A shlibs file (so that packages built against it depend on it) and the
# ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# The trigger that runs ldconfig once for all the libraries a dpkg run
# installs (CPack's maintainer scripts call ldconfig too: harmless).
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_DEBIAN_LIB_DESCRIPTION "LZH8 compression library
liblzh8 compresses to the LZH8 format, writing for every input exactly
the bytes the LZH8 compression algorithm defines, and decompresses it,
in one call or as a stream in bounded memory, on memory buffers.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME liblzh8-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "liblzh8-0 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "LZH8 compression library (development files)
liblzh8 compresses to the LZH8 format, writing for every input exactly
the bytes the LZH8 compression algorithm defines, and decompresses it,
in one call or as a stream in bounded memory, on memory buffers.
.
This package holds the C header lzh8.h, the static library, the link to
the shared library, the pkg-config file lzh8.pc and the CMake package
(find_package(lzh8)).")
# The DEB generator installs below /usr by default.

find_program(VORPACK_DPKG_EXECUTABLE dpkg)
mark_as_advanced(VORPACK_DPKG_EXECUTABLE)
if(VORPACK_DPKG_EXECUTABLE)
  execute_process(COMMAND ${VORPACK_DPKG_EXECUTABLE} --print-architecture
                  OUTPUT_VARIABLE vorpack_deb_architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE vorpack_dpkg_result
                  ERROR_QUIET)
  if(vorpack_dpkg_result EQUAL 0 AND vorpack_deb_architecture)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${vorpack_deb_architecture})
  endif()
endif()

# Dependencies: computed from the programs by dpkg-shlibdeps (package
# dpkg-dev) where it exists, else named after what the programs link:
# static programs need none, the C library alone when the C++ runtime is
# inside them, both runtimes otherwise.
find_program(VORPACK_DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
mark_as_advanced(VORPACK_DPKG_SHLIBDEPS_EXECUTABLE)
get_property(vorpack_programs_static GLOBAL PROPERTY VORPACK_PROGRAMS_LINKED_STATIC)
if(VORPACK_DPKG_SHLIBDEPS_EXECUTABLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  if(vorpack_programs_static)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  elseif(NOT VORPACK_STATIC_PROGRAMS STREQUAL "off" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endif()

# Packaging of the sources (cpack --config CPackSourceConfig.cmake).
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME vorpack-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/bench/scratch/" "/fuzz/scratch/")

include(CPack)
