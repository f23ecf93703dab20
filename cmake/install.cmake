# Install rules and packaging.
include(GNUInstallDirs)
install(TARGETS kolvex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
