# Debian ships FreeImage without a CMake package or pkg-config file.
find_path(FreeImage_INCLUDE_DIR FreeImage.h)
find_library(FreeImage_LIBRARY NAMES freeimage)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(FreeImage REQUIRED_VARS FreeImage_LIBRARY FreeImage_INCLUDE_DIR)
if(FreeImage_FOUND AND NOT TARGET FreeImage::FreeImage)
  add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
  set_target_properties(FreeImage::FreeImage PROPERTIES
    IMPORTED_LOCATION "${FreeImage_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${FreeImage_INCLUDE_DIR}")
endif()
# The name the system's loader knows the library by, for loading it at run
# time (dlopen) where the development link may be missing.
if(FreeImage_FOUND AND NOT FreeImage_SONAME)
  execute_process(COMMAND objdump -p "${FreeImage_LIBRARY}" OUTPUT_VARIABLE _freeimage_headers ERROR_QUIET)
  if(_freeimage_headers MATCHES "SONAME +([^ \n]+)")
    set(FreeImage_SONAME "${CMAKE_MATCH_1}" CACHE INTERNAL "FreeImage's shared-object name")
  else()
    message(FATAL_ERROR "Cannot read the shared-object name of ${FreeImage_LIBRARY}")
  endif()
endif()
mark_as_advanced(FreeImage_INCLUDE_DIR FreeImage_LIBRARY)
