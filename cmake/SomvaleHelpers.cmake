# The environment of every test run: headless Qt, a fixed zone and locale, and the sanitizer settings
# (ignored by builds without sanitizers), so that `ctest` alone runs a sanitizer build the way
# script/test does. A test added with add_test directly can use it too:
#   set_tests_properties(<name> PROPERTIES ENVIRONMENT "${SOMVALE_TEST_ENVIRONMENT}")
set(SOMVALE_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen"
  "TZ=UTC"
  "LC_ALL=C.UTF-8"
  "QT_LOGGING_RULES=qt.multimedia*=false"
  # intercept_tls_get_addr=0: this compiler's sanitizer runtime mistakes a thread's dynamic TLS block
  # that happens to start at a certain page offset for an old glibc's layout, and the leak check at
  # exit then crashes on the address it reads there ("Tracer caught signal 11"), now and then.
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")

# somvale_add_test(NAME <name> LABEL <label> SOURCES <files...> LIBS <libs...> [SHARDS <n>])
# One test executable: every test class in SOURCES registers itself with SOMVALE_TEST and runs in turn.
# With SHARDS, CTest runs it as n tests <name>_1 … <name>_n, each with every n-th test function, so a
# slow executable whose tests mostly wait runs side by side with itself.
function(somvale_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL;SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} somvale_test_support Qt6::Test Qt6::Gui)
  if(NOT T_SHARDS)
    # No crash handler: on a crash it attaches a debugger for a stack trace, which can hang a CI run.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} -nocrashhandler)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "${SOMVALE_TEST_ENVIRONMENT}"
      TIMEOUT 600)
    return()
  endif()
  foreach(_shard RANGE 1 ${T_SHARDS})
    add_test(NAME ${T_NAME}_${_shard} COMMAND ${T_NAME} -nocrashhandler)
    set_tests_properties(${T_NAME}_${_shard} PROPERTIES LABELS "${T_LABEL}" TIMEOUT 600
      ENVIRONMENT "${SOMVALE_TEST_ENVIRONMENT};SOMVALE_TEST_SHARD=${_shard}/${T_SHARDS}")
  endforeach()
endfunction()
