# Run by `cmake --install`: writes the systemd user unit with the path of the program as installed.
cmake_path(ABSOLUTE_PATH SOMVALE_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE _bindir)
set(SOMVALE_INSTALLED_BINARY "${_bindir}/somvale")
configure_file("${SOMVALE_UNIT_TEMPLATE}" "${SOMVALE_UNIT_OUTPUT}" @ONLY)
