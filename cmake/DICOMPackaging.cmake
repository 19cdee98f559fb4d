# The Debian packages, made by `cpack -G DEB` in the build folder (configure with
# -DCMAKE_INSTALL_PREFIX=/usr so the libraries land in Debian's multiarch folder):
#   dicomviewer_<version>_<arch>.deb      the viewer, dicomtool, manual pages, desktop files
#   dicomviewer-dev_<version>_<arch>.deb  the static libraries, headers, CMake and pkg-config
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dicomviewer)
set(CPACK_PACKAGE_VENDOR "DICOM Viewer developers")
set(CPACK_PACKAGE_CONTACT "DICOM Viewer developers <dicom-viewer@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for DICOM and ACR-NEMA medical image files")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop viewer for DICOM files (the picture, patient and study attributes and every data "
    "element) and dicomtool, which prints a file's elements and attributes and writes its "
    "picture as PNG for scripts.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the programs' shared libraries (Qt, C++)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME dicomviewer)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
# The MIME type and the desktop entry take effect through these packages' triggers; the fonts
# bring the glyphs of names and texts in Japanese (IPA Gothic), Chinese and Korean (WenQuanYi
# Micro Hei), Arabic, Hebrew, Greek and Cyrillic (DejaVu Sans).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS
    "shared-mime-info, desktop-file-utils, fonts-ipafont-gothic, fonts-wqy-microhei, fonts-dejavu-core")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n\
 ${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME dicomviewer-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# Static libraries: what they link comes from the codec libraries' own -dev packages.
set(DICOM_DEV_DEPENDS "pkgconf | pkg-config")
if(DICOM_DEB_DEV_DEPENDS)
  string(PREPEND DICOM_DEV_DEPENDS "${DICOM_DEB_DEV_DEPENDS}, ")
endif()
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${DICOM_DEV_DEPENDS}")
set(CPACK_COMPONENT_DEV_DESCRIPTION "DICOM decoder library: static libraries and headers\n\
 The C++20 decoder core (dicomdecoder, standard library only), its codecs for compressed\n\
 pixel data (dicomcodecs) and the files' text in their character sets as UTF-8\n\
 (dicomcharset, over ICU), with a CMake package (find_package(DICOMDecoder)) and pkg-config\n\
 files (dicomdecoder, dicomcodecs, dicomcharset).")

include(CPack)
