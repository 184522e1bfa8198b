# Run by `cmake --install`: writes the systemd user unit with the path of the program as installed.
# systemd runs only an absolute ExecStart, so a relative prefix (`--prefix relprefix`) is taken from
# the folder the install runs in, where the files go too (during the install it is this script's
# current source folder).
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
  OUTPUT_VARIABLE _prefix)
cmake_path(ABSOLUTE_PATH SOMVALE_BINDIR BASE_DIRECTORY "${_prefix}" NORMALIZE OUTPUT_VARIABLE _bindir)
# As systemd reads a command line: `%` starts a specifier, a backslash an escape, and white space
# ends the word unless it is quoted.
set(_binary "${_bindir}/somvale")
string(REPLACE "\\" "\\\\" _binary "${_binary}")
string(REPLACE "\"" "\\\"" _binary "${_binary}")
string(REPLACE "%" "%%" _binary "${_binary}")
if(_binary MATCHES "[ \t]")
  set(_binary "\"${_binary}\"")
endif()
set(SOMVALE_INSTALLED_BINARY "${_binary}")
configure_file("${SOMVALE_UNIT_TEMPLATE}" "${SOMVALE_UNIT_OUTPUT}" @ONLY)
