# Finds the three OpenCV modules the aim check uses, from Debian's per-module -dev packages (which
# ship no CMake package configuration), and provides the imported target SomvaleOpenCV::OpenCV.
find_path(SOMVALE_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(_module core imgproc objdetect)
  find_library(SOMVALE_OPENCV_${_module}_LIBRARY opencv_${_module} REQUIRED)
  list(APPEND _somvale_opencv_libraries ${SOMVALE_OPENCV_${_module}_LIBRARY})
endforeach()
find_path(SOMVALE_HAAR_CASCADE_DIR haarcascade_frontalface_default.xml
  PATHS /usr/share/opencv4/haarcascades /usr/share/opencv/haarcascades)
if(NOT TARGET SomvaleOpenCV::OpenCV)
  add_library(SomvaleOpenCV::OpenCV INTERFACE IMPORTED)
  set_target_properties(SomvaleOpenCV::OpenCV PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${SOMVALE_OPENCV_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${_somvale_opencv_libraries}")
endif()
