# Precompiled headers: every C++ target of several files compiles the common Qt headers once (the
# tests Qt Test's too) instead of in each of its files. GCC ties a precompiled header to its target's flags and
# Qt module macros, so each target makes its own rather than sharing one.
set(_somvale_pch_dir ${CMAKE_CURRENT_LIST_DIR}/pch)

# Every library and program target made in `dir` and the folders below it.
function(_somvale_collect_targets dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    _somvale_collect_targets(${_sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

function(somvale_precompile_headers)
  _somvale_collect_targets(${PROJECT_SOURCE_DIR} _targets)
  foreach(_target ${_targets})
    get_target_property(_type ${_target} TYPE)
    if(NOT _type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # A precompiled header costs a compile and about 200 MB of its own: worth it only for a target of
    # several files (the one-file benchmarks and helper programs read the headers as usual).
    get_target_property(_sources ${_target} SOURCES)
    list(FILTER _sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH _sources _count)
    if(_count LESS 4)
      continue()
    endif()
    get_target_property(_libs ${_target} LINK_LIBRARIES)
    if("Qt6::Test" IN_LIST _libs OR "somvale_test_support" IN_LIST _libs)
      target_precompile_headers(${_target} PRIVATE ${_somvale_pch_dir}/test_headers.h)
    else()
      target_precompile_headers(${_target} PRIVATE ${_somvale_pch_dir}/qt_headers.h)
    endif()
  endforeach()
endfunction()
