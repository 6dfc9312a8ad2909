# Generated server streams, cut and timed by the fuzzer, through the text
# pane's handling against a plain reading of the same writes.
if(CLIENT_BUILD_FUZZ)
  if(NOT TARGET shell_core)
    add_subdirectory(${PROJECT_SOURCE_DIR}/shell/core ${CMAKE_BINARY_DIR}/shell_core)
  endif()
  client_fuzz_target(fuzz_pane ${CMAKE_CURRENT_SOURCE_DIR}/pane_fuzz.cpp shell_core)
endif()
