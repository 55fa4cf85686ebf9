# Stand-in for the Darwin configure check: simdjson's target, with nothing behind it.
if(NOT TARGET simdjson::simdjson)
  add_library(simdjson::simdjson INTERFACE IMPORTED)
endif()
set(simdjson_FOUND TRUE)
