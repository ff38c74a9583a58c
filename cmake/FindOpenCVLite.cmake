# Finds OpenCV core and imgcodecs without requiring the full libopencv-dev, whose
# CMake config comes only with every module. Defines opencv_core and opencv_imgcodecs.
find_package(OpenCV QUIET COMPONENTS core imgcodecs)
if(OpenCV_FOUND AND TARGET opencv_core AND TARGET opencv_imgcodecs)
  set(OpenCVLite_FOUND TRUE)
  return()
endif()
find_path(OpenCVLite_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(OpenCVLite_CORE_LIBRARY opencv_core)
find_library(OpenCVLite_IMGCODECS_LIBRARY opencv_imgcodecs)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVLite REQUIRED_VARS
  OpenCVLite_INCLUDE_DIR OpenCVLite_CORE_LIBRARY OpenCVLite_IMGCODECS_LIBRARY)
if(OpenCVLite_FOUND)
  if(NOT TARGET opencv_core)
    add_library(opencv_core UNKNOWN IMPORTED)
    set_target_properties(opencv_core PROPERTIES
      IMPORTED_LOCATION "${OpenCVLite_CORE_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${OpenCVLite_INCLUDE_DIR}")
  endif()
  if(NOT TARGET opencv_imgcodecs)
    add_library(opencv_imgcodecs UNKNOWN IMPORTED)
    set_target_properties(opencv_imgcodecs PROPERTIES
      IMPORTED_LOCATION "${OpenCVLite_IMGCODECS_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${OpenCVLite_INCLUDE_DIR}"
      INTERFACE_LINK_LIBRARIES opencv_core)
  endif()
endif()
