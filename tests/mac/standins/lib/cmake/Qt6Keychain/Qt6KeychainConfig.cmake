# Stand-in for the Darwin configure check: QtKeychain's target, with nothing behind it.
if(NOT TARGET qt6keychain)
  add_library(qt6keychain INTERFACE IMPORTED)
endif()
set(Qt6Keychain_FOUND TRUE)
