# The plug-in: one shared-code target (Morvane) plus one wrapper target per format.

set(MORVANE_FORMATS VST3 LV2 Standalone)
if(MORVANE_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${MORVANE_AAX_SDK_PATH}")
    list(APPEND MORVANE_FORMATS AAX)
endif()

set(MORVANE_LV2_URI "https://quillhart.com/plugins/morvane")

juce_add_plugin(Morvane
    PRODUCT_NAME "Morvane"
    COMPANY_NAME "Quillhart"
    VERSION 1.0.1
    BUNDLE_ID "com.Quillhart.MORVANE"
    PLUGIN_MANUFACTURER_CODE Manu
    PLUGIN_CODE MRV3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    AAX_IDENTIFIER "com.Quillhart.MORVANE"
    AAX_CATEGORY ePlugInCategory_Dynamics ePlugInCategory_Harmonic
    VST3_CATEGORIES Fx Distortion Dynamics
    LV2URI "${MORVANE_LV2_URI}"
    FORMATS ${MORVANE_FORMATS})

target_sources(Morvane PRIVATE
    editor/CustomLookAndFeel2.cpp
    editor/FilmStripComponent.cpp
    editor/FilmStripKnobLookAndFeel.cpp
    editor/KelvaneSimpleButton.cpp
    editor/Kelvanetogglebutton.cpp
    editor/PresetLookAndFeel.cpp
    presets/PresetBox.cpp
    presets/PresetFileDialog.cpp
    presets/ProcessorPresetManager.cpp
    processor/EmbeddedResources.cpp
    processor/FileReplacement.cpp
    processor/GuipluginAudioProcessor.cpp
    processor/LevelFollower.cpp
    processor/ModelFileRestorer.cpp
    processor/RmsMeter.cpp
    processor/StateChunkReader.cpp
    processor/StateSnapshot.cpp)

# The editor window and its controls.
target_sources(Morvane PRIVATE
    editor/GuipluginAudioProcessorEditor.cpp)

# The LV2 manifest step loads the fresh plug-in and builds a processor and an
# editor. Run it with a home and a settings folder inside the build tree, so a
# build never writes model files, presets or the editor's settings
# (/var/.Morvane or ~/.Morvane) on the builder's machine.
set(morvane_lv2_helper_home "${PROJECT_BINARY_DIR}/lv2-manifest-home")
file(MAKE_DIRECTORY "${morvane_lv2_helper_home}/Documents")
set_target_properties(Morvane_LV2 PROPERTIES RULE_LAUNCH_CUSTOM
    "${CMAKE_COMMAND} -E env HOME=${morvane_lv2_helper_home} MORVANE_SETTINGS_FOLDER=${morvane_lv2_helper_home}/settings")

target_include_directories(Morvane PUBLIC ${PROJECT_SOURCE_DIR})

target_compile_definitions(Morvane
    PUBLIC
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        # Debian's JUCE ignores the LV2URI argument.
        JucePlugin_LV2URI="${MORVANE_LV2_URI}")

target_link_libraries(Morvane
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        morvane_model
        MorvaneResourceData
        juce::juce_recommended_config_flags)

# Warnings for our sources only: JUCE's own module sources compile into this
# target too and are not ours to fix.
get_target_property(morvane_sources Morvane SOURCES)
list(FILTER morvane_sources INCLUDE REGEX "^(processor|presets|editor)/")
set_source_files_properties(${morvane_sources} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra")

# Tests and tools link the shared-code target and include JUCE headers, so they
# need its include paths and plug-in definitions; the module sources stay in
# Morvane. (Not on Morvane itself: the format wrappers define their own.)
add_library(morvane_plugin INTERFACE)
target_link_libraries(morvane_plugin INTERFACE Morvane)
target_include_directories(morvane_plugin INTERFACE $<TARGET_PROPERTY:Morvane,INCLUDE_DIRECTORIES>)
target_compile_definitions(morvane_plugin INTERFACE $<TARGET_PROPERTY:Morvane,COMPILE_DEFINITIONS>)
