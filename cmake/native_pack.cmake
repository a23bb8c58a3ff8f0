# The pack and an icon for a build whose programs cannot run on the build machine (Windows, the
# browser): the asset generator runs there. Either a native build's files come in through KLONVARA_PACK
# and KLONVARA_ICON, or this build makes both itself with a native build of the generator in native/.

# klonvara_native_pack(ICON JOBS): ICON the icon's path within a native build (icons/klonvara.ico),
# JOBS the native build's parallel jobs. Sets native_pack and native_icon (the files) and
# native_pack_target (the target that makes them, empty when they were given) in the caller.
function(klonvara_native_pack icon jobs)
  set(KLONVARA_PACK "" CACHE FILEPATH "Asset pack (a native build's bin/data/assets.pak); empty: build it here")
  set(KLONVARA_ICON "" CACHE FILEPATH "The icon (a native build's ${icon}); empty: build it here")
  if(KLONVARA_PACK OR KLONVARA_ICON)
    if(NOT EXISTS "${KLONVARA_PACK}" OR NOT EXISTS "${KLONVARA_ICON}")
      message(FATAL_ERROR "KLONVARA_PACK is '${KLONVARA_PACK}' and KLONVARA_ICON is '${KLONVARA_ICON}': both must "
                          "exist (build the native targets klonvara-assets and klonvara-app-icon first), or leave "
                          "both empty to have this build make them")
    endif()
    set(native_pack ${KLONVARA_PACK} PARENT_SCOPE)
    set(native_icon ${KLONVARA_ICON} PARENT_SCOPE)
    set(native_pack_target "" PARENT_SCOPE)
    return()
  endif()
  include(ExternalProject)
  set(native_build ${CMAKE_BINARY_DIR}/native)
  set(pack ${native_build}/bin/data/assets.pak)
  # The build machine's own compilers, not the cross build's (Emscripten's toolchain sets CC and CXX).
  ExternalProject_Add(klonvara-native-pack
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${native_build}
    CMAKE_COMMAND env -u CC -u CXX ${CMAKE_COMMAND}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DKLONVARA_BUILD_TESTS=OFF -DKLONVARA_BUILD_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${native_build} --target klonvara-assets klonvara-app-icon --parallel ${jobs}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${pack} ${native_build}/${icon})
  set(native_pack ${pack} PARENT_SCOPE)
  set(native_icon ${native_build}/${icon} PARENT_SCOPE)
  set(native_pack_target klonvara-native-pack PARENT_SCOPE)
endfunction()
