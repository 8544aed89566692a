# Installs the libraries, their headers under include/orv/ and a CMake package (find_package(Orv)).
include(CMakePackageConfigHelpers)

get_property(orv_targets GLOBAL PROPERTY ORV_EXPORTED_TARGETS)
install(TARGETS ${orv_targets} EXPORT OrvTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orv
  FILES_MATCHING PATTERN "*.h" PATTERN "*.inl")
install(EXPORT OrvTargets NAMESPACE Orv:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orv)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orv)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvConfig.cmake ${PROJECT_BINARY_DIR}/OrvConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orv)
