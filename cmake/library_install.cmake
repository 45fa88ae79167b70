# Installation of liblzh8: the shared and static libraries, the header, a
# pkg-config file and a CMake package (find_package(lzh8) gives lzh8::lzh8).
include(CMakePackageConfigHelpers)

# Components, as Debian splits a library: lib (the shared library under its
# soname: liblzh8-0) and dev (what builds against it: liblzh8-dev).
install(TARGETS lzh8_shared lzh8_static EXPORT lzh8Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/lzh8.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

set(VORPACK_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lzh8)
install(EXPORT lzh8Targets NAMESPACE lzh8:: DESTINATION ${VORPACK_CMAKE_PACKAGE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/lzh8Config.cmake.in
                              ${PROJECT_BINARY_DIR}/lzh8Config.cmake
                              INSTALL_DESTINATION ${VORPACK_CMAKE_PACKAGE_DIR})
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/lzh8ConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/lzh8Config.cmake ${PROJECT_BINARY_DIR}/lzh8ConfigVersion.cmake
        DESTINATION ${VORPACK_CMAKE_PACKAGE_DIR} COMPONENT dev)

# pkg-config: the shared library by default; with --static, what the static
# one needs besides (the C++ runtime and threads). The prefix is found from
# where the file lies, so that an installation can be moved.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VORPACK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  set(VORPACK_PC_PREFIX "\${pcfiledir}/${up}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VORPACK_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(VORPACK_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VORPACK_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(VORPACK_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(VORPACK_PC_LIBS_PRIVATE "-lstdc++ -lm -pthread")
configure_file(${PROJECT_SOURCE_DIR}/cmake/lzh8.pc.in ${PROJECT_BINARY_DIR}/lzh8.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lzh8.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
