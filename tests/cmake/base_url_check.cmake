# Table of base URLs the configure step accepts or refuses. Run with cmake -P; each case runs
# the real check in a child cmake so that a refusal can be observed.
set(cases
  "https://chat.example.com|accept"
  "https://chat.example.com:8443|accept"
  "http://127.0.0.1:8787|accept"
  "http://localhost|accept"
  "http://[::1]:9000|accept"
  "http://chat.example.com|refuse"
  "http://127.0.0.1.example.com|refuse"
  "http://192.168.1.10:8787|refuse"
  "https://chat.example.com/|refuse"
  "ftp://chat.example.com|refuse")
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 url)
  list(GET parts 1 expected)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/check_one.cmake
       "include(${SOURCE_DIR}/cmake/BaseUrl.cmake)\ntamsorel_check_base_url(\"${url}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_BINARY_DIR}/check_one.cmake
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    set(actual accept)
  else()
    set(actual refuse)
  endif()
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${url}: expected ${expected}, got ${actual}")
  endif()
endforeach()
message(STATUS "base URL check: all cases as expected")
