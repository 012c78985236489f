# Installs the plug-in bundles where Linux hosts look for them:
#   cmake --install build/release            -> ~/.vst3/Morvane.vst3, ~/.lv2/Morvane.lv2
#   cmake --install build/release --prefix P -> P/.vst3, P/.lv2
# Without an explicit install prefix the prefix is the user's home folder.
# /usr/local counts as none: it is CMake's default, kept in the cache of build
# trees configured before, and /usr/local/.vst3 is no place a host looks.

if((CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local") AND DEFINED ENV{HOME})
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix: bundles go to PREFIX/.vst3 and PREFIX/.lv2" FORCE)
endif()

get_target_property(morvane_vst3_bundle Morvane_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(morvane_lv2_bundle Morvane_LV2 JUCE_PLUGIN_ARTEFACT_FILE)

install(DIRECTORY "${morvane_vst3_bundle}" DESTINATION .vst3 USE_SOURCE_PERMISSIONS COMPONENT plugins)
install(DIRECTORY "${morvane_lv2_bundle}" DESTINATION .lv2 USE_SOURCE_PERMISSIONS COMPONENT plugins)
