# Install rules: the libraries and their headers with an exported CMake package
# (find_package(DICOMDecoder)) and pkg-config files; the programs with their desktop files.
# Components: "dev" (libraries, headers, packages) and "runtime" (programs, desktop files).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/DICOMDependencies.cmake)

# Headers keep their folders under include/dicomviewer/, so "decoder/DICOMDecoder.h" and
# "codecs/DICOMCodecs.h" resolve there as they do in the source tree.
set(DICOM_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/dicomviewer)
set(DICOM_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/DICOMDecoder)

install(TARGETS dicomdecoder dicomcodecs dicomcharset EXPORT DICOMDecoderTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  INCLUDES DESTINATION ${DICOM_INSTALL_INCLUDEDIR})
# Every header: DICOMDecoder.h includes several of its neighbours.
foreach(Folder decoder dictionary codecs charset)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${Folder}/ DESTINATION ${DICOM_INSTALL_INCLUDEDIR}/${Folder}
    COMPONENT dev FILES_MATCHING PATTERN "*.h")
endforeach()

# What a program linking the static dicomcodecs or dicomcharset must find as well: read from
# what each links.
dicom_link_dependencies(dicomcodecs DICOM_CODECS_FIND DICOM_PC_REQUIRES DICOM_PC_LIBS
                        DICOM_CODECS_DEB_DEPENDS)
dicom_link_dependencies(dicomcharset DICOM_CHARSET_FIND DICOM_CHARSET_PC_REQUIRES
                        DICOM_CHARSET_PC_LIBS DICOM_CHARSET_DEB_DEPENDS)
set(DICOM_FIND_DEPENDENCIES "${DICOM_CODECS_FIND}${DICOM_CHARSET_FIND}")
set(DICOM_DEB_DEV_DEPENDS "${DICOM_CODECS_DEB_DEPENDS}")
if(DICOM_CHARSET_DEB_DEPENDS)
  string(APPEND DICOM_DEB_DEV_DEPENDS ", ${DICOM_CHARSET_DEB_DEPENDS}")
endif()

install(EXPORT DICOMDecoderTargets NAMESPACE DICOMDecoder:: DESTINATION ${DICOM_INSTALL_CMAKEDIR}
  COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/DICOMDecoderConfig.cmake.in
  ${PROJECT_BINARY_DIR}/DICOMDecoderConfig.cmake INSTALL_DESTINATION ${DICOM_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/DICOMDecoderConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/DICOMDecoderConfig.cmake
              ${PROJECT_BINARY_DIR}/DICOMDecoderConfigVersion.cmake
  DESTINATION ${DICOM_INSTALL_CMAKEDIR} COMPONENT dev)

# pkg-config: dicomdecoder (the core), dicomcodecs (the codecs, requiring the core and the
# codec libraries) and dicomcharset (text to UTF-8, requiring the core and ICU). Paths are relative to the .pc file, so an installed tree can be moved.
file(RELATIVE_PATH DICOM_PC_PREFIX_FROM_PCDIR
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" DICOM_PC_PREFIX_FROM_PCDIR "${DICOM_PC_PREFIX_FROM_PCDIR}")
foreach(PcName dicomdecoder dicomcodecs dicomcharset)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${PcName}.pc.in ${PROJECT_BINARY_DIR}/${PcName}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${PcName}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# The programs, their manual pages and the desktop integration.
foreach(Program DICOMViewer dicomtool)
  if(TARGET ${Program})
    install(TARGETS ${Program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${Program}.1
                   ${PROJECT_BINARY_DIR}/packaging/${Program}.1 @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/packaging/${Program}.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  endif()
endforeach()
if(TARGET DICOMViewer)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/dicomviewer.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/dicomviewer-mime.xml
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages COMPONENT runtime)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/dicomviewer.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps COMPONENT runtime)
endif()
