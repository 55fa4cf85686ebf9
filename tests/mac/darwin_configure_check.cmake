# Configures and generates the whole project for a Mac, on this Linux machine, with the
# toolchain and the stand-in packages beside this file, so that a mistake on the Apple path of
# the CMake files fails the suite. Then checks what only that path makes: every Objective-C++
# file compiled with ARC, the bundle's property list, the build folder's signed bundle, the
# installation that deploys Qt and signs, and the disk image package.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P darwin_configure_check.cmake

set(here ${CMAKE_CURRENT_LIST_DIR})
set(standins ${here}/standins)
set(build ${WORK_DIR})
file(REMOVE_RECURSE ${build})

# sw_vers answers from the stand-ins; pkg-config sees the stand-ins' modules and nothing else.
set(ENV{PATH} "${standins}/bin:$ENV{PATH}")
set(ENV{PKG_CONFIG_LIBDIR} "${standins}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
          --toolchain ${here}/darwin-toolchain.cmake
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMSOREL_WERROR=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Configuring for macOS failed (${result}):\n${output}")
endif()

set(failures "")
macro(fail text)
  string(APPEND failures "\n  ${text}")
endmacro()

# Each .mm file of the program is compiled, as Objective-C++, with automatic reference counting.
file(READ ${build}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
file(GLOB_RECURSE mm_files ${SOURCE_DIR}/app/*.mm ${SOURCE_DIR}/host/*.mm)
if(NOT mm_files)
  fail("no Objective-C++ files found under app/ and host/")
endif()
foreach(mm IN LISTS mm_files)
  set(found "")
  foreach(i RANGE ${last})
    string(JSON file GET "${commands}" ${i} file)
    if(file STREQUAL mm)
      string(JSON found GET "${commands}" ${i} command)
      break()
    endif()
  endforeach()
  if(NOT found)
    fail("${mm} is not compiled")
  elseif(NOT found MATCHES "-x objective-c\\+\\+" OR NOT found MATCHES " -fobjc-arc ")
    fail("${mm} is not compiled as Objective-C++ with ARC: ${found}")
  endif()
endforeach()

# The bundle's property list, as CMake writes it into the bundle.
set(plist_file ${build}/host/Tamsorel.app/Contents/Info.plist)
if(NOT EXISTS ${plist_file})
  fail("no Info.plist for the bundle at ${plist_file}")
else()
  file(READ ${plist_file} plist)
  string(REGEX REPLACE "[ \t\r\n]+" "" plist "${plist}")
  foreach(entry
      "<key>CFBundleExecutable</key><string>Tamsorel</string>"
      "<key>CFBundleIdentifier</key><string>com.tamsorel.Tamsorel</string>"
      "<key>LSMinimumSystemVersion</key><string>13.0</string>"
      "<key>NSHighResolutionCapable</key><true/>"
      "<key>NSSupportsAutomaticTermination</key><false/>"
      "<key>NSUserNotificationAlertStyle</key><string>banner</string>")
    string(FIND "${plist}" "${entry}" at)
    if(at EQUAL -1)
      fail("Info.plist lacks ${entry}")
    endif()
  endforeach()
  if(plist MATCHES "@[A-Z_]+@|\\$\\{")
    fail("Info.plist holds an unreplaced variable")
  endif()
endif()

# The build folder's bundle is Tamsorel.app, with the app library copied in; both are signed.
# Unlike the installed bundle it runs against the Qt it was built with, outside the sandbox.
file(GLOB ninja_files ${build}/build.ninja ${build}/CMakeFiles/*.ninja)
set(graph "")
foreach(ninja IN LISTS ninja_files)
  file(READ ${ninja} text)
  string(APPEND graph "${text}")
endforeach()
foreach(expected "host/Tamsorel.app/Contents/MacOS/Tamsorel"
                 "-E copy ${build}/app/libApp.dylib ${build}/host/Tamsorel.app/Contents/Frameworks/"
                 "codesign --force --timestamp=none --sign - ${build}/host/Tamsorel.app/Contents/Frameworks/libApp.dylib"
                 "codesign --force --timestamp=none --sign - ${build}/host/Tamsorel.app")
  string(FIND "${graph}" "${expected}" at)
  if(at EQUAL -1)
    fail("the build graph lacks ${expected}")
  endif()
endforeach()
if(graph MATCHES "--entitlements")
  fail("the build folder's bundle is sandboxed, but its Qt is outside it")
endif()

# Installing copies the bundle, installs the app library into it anew (without the build
# folder's run paths), then deploys Qt with the tool found beside Qt's own tools and signs, in
# that order.
file(READ ${build}/cmake_install.cmake install_script)
set(previous -1)
foreach(expected "FILES \"${build}/host/Tamsorel.app\""
                 "file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/Tamsorel.app/Contents/Frameworks\" TYPE SHARED_LIBRARY FILES \"${build}/app/libApp.dylib\")"
                 "set(TAMSOREL_BUNDLE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Tamsorel.app\")"
                 "set(TAMSOREL_MACDEPLOYQT \"${standins}/bin/macdeployqt\")"
                 "set(TAMSOREL_CODESIGN_IDENTITY \"-\")"
                 "set(TAMSOREL_APP_LIBRARY \"libApp.dylib\")"
                 "include(\"${SOURCE_DIR}/cmake/MacDeploy.cmake\")")
  string(FIND "${install_script}" "${expected}" at)
  if(at EQUAL -1)
    fail("the installation lacks ${expected}")
  elseif(at LESS previous)
    fail("the installation does this out of order: ${expected}")
  else()
    set(previous ${at})
  endif()
endforeach()

# `cpack` makes the disk image, with the bundle at its top.
file(READ ${build}/CPackConfig.cmake cpack)
foreach(expected "set(CPACK_GENERATOR \"DragNDrop\")" "set(CPACK_PACKAGING_INSTALL_PREFIX \"/\")")
  string(FIND "${cpack}" "${expected}" at)
  if(at EQUAL -1)
    fail("CPackConfig.cmake lacks ${expected}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "The macOS configuration is wrong:${failures}")
endif()
file(REMOVE_RECURSE ${build})
list(LENGTH mm_files mm_count)
message(STATUS "macOS configuration OK: ${mm_count} Objective-C++ files, bundle, installation and disk image")
