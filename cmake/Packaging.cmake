# How the program is installed and packaged: an application bundle on macOS; on Linux the
# executable with its private app library, the desktop entry, the icons and the AppStream
# metadata, and a Debian package made by `cpack -G DEB`.
include(GNUInstallDirs)

set(TAMSOREL_APP_ID "com.tamsorel.Tamsorel")
set(TAMSOREL_HOST_DIR ${PROJECT_SOURCE_DIR}/host)

if(APPLE)
  # The bundle Tamsorel.app: the executable, the app library in Frameworks, the icon and a
  # code signature. The build folder's bundle runs against the Qt it was built with, outside
  # the sandbox; the installed one (and so the disk image of `cpack -G DragNDrop`) carries Qt's
  # frameworks and plugins, is signed with the sandbox entitlements under the hardened runtime
  # and starts on any Mac.
  #
  # The oldest macOS the bundle starts on: the deployment target when one is set, else the
  # version of the Mac that builds it, which is what Homebrew builds its Qt for.
  if(CMAKE_OSX_DEPLOYMENT_TARGET)
    set(TAMSOREL_MACOS_MINIMUM ${CMAKE_OSX_DEPLOYMENT_TARGET})
  else()
    execute_process(COMMAND sw_vers -productVersion OUTPUT_VARIABLE build_macos
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX MATCH "^[0-9]+" build_macos_major "${build_macos}")
    if(build_macos_major AND build_macos_major GREATER 11)
      set(TAMSOREL_MACOS_MINIMUM "${build_macos_major}.0")
    else()
      set(TAMSOREL_MACOS_MINIMUM "11.0")
    endif()
  endif()
  configure_file(${TAMSOREL_HOST_DIR}/mac/Info.plist.in ${PROJECT_BINARY_DIR}/host/Info.plist @ONLY)
  set(icon ${PROJECT_SOURCE_DIR}/assets/brand/Tamsorel.icns)
  target_sources(tamsorel PRIVATE ${icon})
  set_source_files_properties(${icon} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  set_target_properties(tamsorel PROPERTIES
    OUTPUT_NAME Tamsorel
    MACOSX_BUNDLE TRUE
    MACOSX_BUNDLE_INFO_PLIST ${PROJECT_BINARY_DIR}/host/Info.plist
    BUILD_RPATH "@executable_path/../Frameworks"
    INSTALL_RPATH "@executable_path/../Frameworks")
  set_target_properties(App PROPERTIES INSTALL_NAME_DIR "@rpath" BUILD_WITH_INSTALL_NAME_DIR ON)
  install(TARGETS tamsorel BUNDLE DESTINATION .)
  # Installed over the build folder's copy, so that it loses the build folder's run paths, which
  # could make it load a Qt from outside the bundle.
  install(TARGETS App LIBRARY DESTINATION $<TARGET_FILE_NAME:tamsorel>.app/Contents/Frameworks)

  # Qt's own deployment tool copies the Qt frameworks, the plugins the program loads (platform,
  # styles, image formats, icon engines, multimedia, TLS, network information) and every other
  # library from outside the system into the installed bundle; then every piece of code in it
  # is signed again, from the inside out, as the copies carry no signature of ours.
  get_target_property(qmake_location Qt6::qmake IMPORTED_LOCATION)
  if(qmake_location)
    get_filename_component(qt_bin_dir "${qmake_location}" DIRECTORY)
  endif()
  find_program(TAMSOREL_MACDEPLOYQT macdeployqt HINTS ${qt_bin_dir} "${QT6_INSTALL_PREFIX}/bin")
  install(CODE "
    set(TAMSOREL_BUNDLE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:tamsorel>.app\")
    set(TAMSOREL_MACDEPLOYQT \"${TAMSOREL_MACDEPLOYQT}\")
    set(TAMSOREL_CODESIGN_IDENTITY \"${TAMSOREL_CODESIGN_IDENTITY}\")
    set(TAMSOREL_ENTITLEMENTS \"${TAMSOREL_HOST_DIR}/mac/Tamsorel.entitlements\")
    set(TAMSOREL_APP_LIBRARY \"$<TARGET_FILE_NAME:App>\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/MacDeploy.cmake\")
  ")

  # `cpack -G DragNDrop`: a disk image with the bundle and a link to /Applications.
  set(CPACK_GENERATOR DragNDrop)
  set(CPACK_DMG_VOLUME_NAME Tamsorel)
  set(CPACK_DMG_FORMAT UDZO)
  set(CPACK_PACKAGE_FILE_NAME "Tamsorel-${PROJECT_VERSION}")
else()
  # The app library is the program's own, not a system library: it lives in a folder of its
  # own and the executable finds it there.
  set(private_libdir ${CMAKE_INSTALL_LIBDIR}/tamsorel)
  set_target_properties(tamsorel PROPERTIES INSTALL_RPATH "$ORIGIN/../${private_libdir}")
  install(TARGETS tamsorel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS App LIBRARY DESTINATION ${private_libdir} NAMELINK_SKIP)

  install(FILES ${TAMSOREL_HOST_DIR}/linux/${TAMSOREL_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  configure_file(${TAMSOREL_HOST_DIR}/linux/${TAMSOREL_APP_ID}.metainfo.xml
                 ${PROJECT_BINARY_DIR}/host/${TAMSOREL_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/host/${TAMSOREL_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/brand/hicolor/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${TAMSOREL_APP_ID}.png)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME tamsorel)
set(CPACK_PACKAGE_VENDOR Tamsorel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop console for the agents of a live-chat service")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Tamsorel signs an agent in, keeps the conversations of the service's chat box in one inbox, "
  "answers visitors with text, files and pictures, and plays a short alert sound and shows a "
  "desktop notification for every new chat and visitor message.")
set(CPACK_PACKAGE_CONTACT "Tamsorel <packages@tamsorel.invalid>" CACHE STRING "Maintainer of the packages")
if(APPLE)
  # The disk image holds the bundle at its top, beside the link to /Applications.
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Libraries are found by dpkg-shlibdeps; what is loaded at run time by name is listed here:
# GStreamer's player, converters and decoders (wav, mp3) and the sound servers' own players
# and sinks, tried first by the alert sounds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/app")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "pipewire-bin | pulseaudio-utils, gstreamer1.0-pipewire | gstreamer1.0-pulseaudio, gnome-keyring | kwalletmanager")
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
include(CPack)
