# GoogleTest for a cross-build, compiled from the sources Debian's googletest
# package installs; the host's libgtest cannot link into target programs.
set(PORTUN_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${PORTUN_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
# Not our code: our warning flags, -Werror among them, do not apply to it.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
