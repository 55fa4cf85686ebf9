# Run by `cmake --install` and `cpack` on macOS, after the bundle has been copied:
# makes the installed bundle start on a Mac that has no Qt, then signs it.
#   TAMSOREL_BUNDLE             the installed Tamsorel.app
#   TAMSOREL_MACDEPLOYQT        Qt's deployment tool
#   TAMSOREL_CODESIGN_IDENTITY  "-" for an ad hoc signature, else a signing identity
#   TAMSOREL_ENTITLEMENTS       the program's entitlements
#   TAMSOREL_APP_LIBRARY        file name of the app library in Contents/Frameworks

if(NOT IS_DIRECTORY "${TAMSOREL_BUNDLE}")
  message(FATAL_ERROR "No bundle at ${TAMSOREL_BUNDLE}")
endif()
if(NOT TAMSOREL_MACDEPLOYQT OR NOT EXISTS "${TAMSOREL_MACDEPLOYQT}")
  message(FATAL_ERROR
    "macdeployqt was not found when the build was configured; the bundle would not start on a Mac "
    "without the same Qt. Configure again with -DTAMSOREL_MACDEPLOYQT=/path/to/macdeployqt.")
endif()

# The app library links Qt too; naming it makes the tool rewrite its references as well.
message(STATUS "Deploying Qt into ${TAMSOREL_BUNDLE}")
execute_process(
  COMMAND "${TAMSOREL_MACDEPLOYQT}" "${TAMSOREL_BUNDLE}" -verbose=1 -always-overwrite
          "-executable=${TAMSOREL_BUNDLE}/Contents/Frameworks/${TAMSOREL_APP_LIBRARY}"
  COMMAND_ERROR_IS_FATAL ANY)

# The plugins without which the program does not start, cannot reach the service (TLS), shows
# no pictures or plays no sound. A tool that left one out fails the installation here rather
# than on the Mac of someone who installed the bundle.
foreach(kind platforms tls imageformats multimedia)
  file(GLOB plugins "${TAMSOREL_BUNDLE}/Contents/PlugIns/${kind}/*.dylib")
  if(NOT plugins)
    message(FATAL_ERROR "macdeployqt put no ${kind} plugin into ${TAMSOREL_BUNDLE}")
  endif()
endforeach()

# A secure timestamp is what a notarised program needs; an ad hoc signature has no use for one.
if(TAMSOREL_CODESIGN_IDENTITY STREQUAL "-")
  set(timestamp --timestamp=none)
else()
  set(timestamp --timestamp)
endif()
set(sign codesign --force --options runtime ${timestamp} --sign "${TAMSOREL_CODESIGN_IDENTITY}")

# Inside out: the loose libraries and plugins, then each framework, then the bundle itself with
# the entitlements. A framework is signed as a whole, which covers the library inside it.
file(GLOB_RECURSE loose_code LIST_DIRECTORIES false
     "${TAMSOREL_BUNDLE}/Contents/Frameworks/*.dylib" "${TAMSOREL_BUNDLE}/Contents/PlugIns/*.dylib")
list(FILTER loose_code EXCLUDE REGEX "\\.framework/")
file(GLOB frameworks LIST_DIRECTORIES true "${TAMSOREL_BUNDLE}/Contents/Frameworks/*.framework")
foreach(code IN LISTS loose_code frameworks)
  execute_process(COMMAND ${sign} "${code}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
execute_process(COMMAND ${sign} --entitlements "${TAMSOREL_ENTITLEMENTS}" "${TAMSOREL_BUNDLE}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND codesign --verify --deep --strict "${TAMSOREL_BUNDLE}" COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "Signed ${TAMSOREL_BUNDLE} as '${TAMSOREL_CODESIGN_IDENTITY}'")
