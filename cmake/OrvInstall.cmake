# Installs the libraries, their headers under include/orv/ and a CMake package (find_package(Orv)),
# all in the Development component; the programs (orv-client, orv-server, orv-pack) are the Tools
# component.
include(CMakePackageConfigHelpers)

get_property(orv_targets GLOBAL PROPERTY ORV_EXPORTED_TARGETS)
install(TARGETS ${orv_targets} EXPORT OrvTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orv
  COMPONENT Development FILES_MATCHING PATTERN "*.h" PATTERN "*.inl")
install(EXPORT OrvTargets NAMESPACE Orv:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orv
  COMPONENT Development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OrvConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orv)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvConfig.cmake ${PROJECT_BINARY_DIR}/OrvConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Orv COMPONENT Development)
