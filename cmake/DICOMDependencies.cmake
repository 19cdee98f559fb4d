# What a library's links ask of a program that links the installed (static) library: the
# find_dependency lines for DICOMDecoderConfig.cmake, the pkg-config modules and flags, and the
# Debian -dev packages. A codec library added to codecs/CMakeLists.txt is picked up from the
# target's links; a kind of link not known below gets a line in DICOMDependencyTable.

# Imported target -> Debian -dev package, pkg-config module and, where find_dependency needs
# more than the package's name, its arguments. PkgConfig::<prefix> targets take their module
# name from pkg_check_modules; these rows name the Debian package.
set(DICOMDependencyTable
  "JPEG::JPEG|libjpeg-dev|libjpeg"
  "ZLIB::ZLIB|zlib1g-dev|zlib"
  "Threads::Threads||"
  "charls|libcharls-dev|charls"
  "libopenjp2|libopenjp2-7-dev|libopenjp2"
  "openjph|libopenjph-dev|openjph"
  "ICU::uc|libicu-dev|icu-uc|ICU COMPONENTS uc"
)

function(dicom_link_dependencies Target OutFind OutPcRequires OutPcLibs OutDebDepends)
  set(Find "")
  set(PcRequires "")
  set(PcLibs "")
  set(DebDepends "")
  get_target_property(Links ${Target} LINK_LIBRARIES)
  if(NOT Links)
    set(Links "")
  endif()
  foreach(Link IN LISTS Links)
    if(Link MATCHES "^\\$<" OR (TARGET ${Link} AND NOT Link MATCHES "::"))
      continue()  # generator expressions and our own targets
    endif()
    set(Module "")
    set(ByPath FALSE)
    if(Link MATCHES "^PkgConfig::(.+)$")
      set(Prefix ${CMAKE_MATCH_1})
      if(DEFINED ${Prefix}_MODULE_NAME)
        set(Module ${${Prefix}_MODULE_NAME})
      else()
        string(TOLOWER ${Prefix} Module)
      endif()
      string(APPEND Find
        "find_dependency(PkgConfig)\n"
        "if(NOT TARGET ${Link})\n"
        "  pkg_check_modules(${Prefix} QUIET IMPORTED_TARGET ${Module})\n"
        "  if(NOT ${Prefix}_FOUND)\n"
        "    set(DICOMDecoder_NOT_FOUND_MESSAGE \"pkg-config module ${Module} not found\")\n"
        "    set(DICOMDecoder_FOUND FALSE)\n"
        "    return()\n"
        "  endif()\n"
        "endif()\n")
      set(Key ${Module})
    elseif(IS_ABSOLUTE "${Link}")
      # A library found by path (find_library): linked by name through pkg-config.
      get_filename_component(Name "${Link}" NAME_WE)
      string(REGEX REPLACE "^lib" "" Name "${Name}")
      list(APPEND PcLibs "-l${Name}")
      set(Key ${Name})
      set(ByPath TRUE)
    elseif(Link MATCHES "^([^:]+)::")
      set(FindArgs ${CMAKE_MATCH_1})
      foreach(Row IN LISTS DICOMDependencyTable)
        string(REPLACE "|" ";" Row "${Row}")
        list(LENGTH Row RowLength)
        list(GET Row 0 RowKey)
        if(RowKey STREQUAL Link AND RowLength GREATER 3)
          list(GET Row 3 FindArgs)
        endif()
      endforeach()
      string(APPEND Find "find_dependency(${FindArgs})\n")
      set(Key ${Link})
    else()
      list(APPEND PcLibs "-l${Link}")  # a plain system library
      continue()
    endif()
    set(Known FALSE)
    foreach(Row IN LISTS DICOMDependencyTable)
      string(REPLACE "|" ";" Row "${Row}")
      list(GET Row 0 RowKey)
      if(RowKey STREQUAL Key)
        list(GET Row 1 Deb)
        list(GET Row 2 Pc)
        if(Deb)
          list(APPEND DebDepends ${Deb})
        endif()
        if(Pc AND NOT ByPath)
          list(APPEND PcRequires ${Pc})
        endif()
        if(Key STREQUAL "Threads::Threads")
          list(APPEND PcLibs "-pthread")
        endif()
        set(Known TRUE)
      endif()
    endforeach()
    if(NOT Known)
      if(Module)
        list(APPEND PcRequires ${Module})
      endif()
      message(WARNING "${Target} links ${Link}: add its Debian package to DICOMDependencyTable "
                      "in cmake/DICOMDependencies.cmake")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES PcRequires)
  list(REMOVE_DUPLICATES DebDepends)
  list(JOIN PcRequires ", " PcRequires)
  if(PcRequires)
    string(PREPEND PcRequires ", ")  # after the core in dicomcodecs.pc's Requires
  endif()
  list(JOIN PcLibs " " PcLibs)
  list(JOIN DebDepends ", " DebDepends)
  set(${OutFind} "${Find}" PARENT_SCOPE)
  set(${OutPcRequires} "${PcRequires}" PARENT_SCOPE)
  set(${OutPcLibs} "${PcLibs}" PARENT_SCOPE)
  set(${OutDebDepends} "${DebDepends}" PARENT_SCOPE)
endfunction()
