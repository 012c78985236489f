# The embedded resources, compiled into the plug-in in this order.

set(MORVANE_RESOURCE_FILES
    Power_mrv.png
    SWITCH.png
    morvane_back.png
    morvane_back.pxd
    basic_sans_serif_7.ttf
    Delete_60x60.png
    Drive.png
    DRYMIX.png
    Hp.png
    IN.png
    LeftPreset_60x60.png
    link_button.png
    LP.png
    OUT.png
    Output.png
    RightPreset_60x60.png
    Save_60x60.png
    VU.png
    MRVHard.json
    MRVSoft.json
    "Techovier Black.ttf"
    "Techovier Bold.otf"
    "Techovier Light.ttf"
    "Techovier Thin.ttf"
    "Techovier.ttf"
    "01 Digit.ttf"
    01_Digit.mtt
    CHUBBYCHOO-SEMIBOLD.OTF)

set(morvane_resource_paths)
foreach(name IN LISTS MORVANE_RESOURCE_FILES)
    list(APPEND morvane_resource_paths "${PROJECT_SOURCE_DIR}/resources/${name}")
endforeach()

# The generated data does not notice a changed resource by itself; a changed
# file re-runs the configure step, which regenerates it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${morvane_resource_paths})

# The generator's own lookups live in EmbeddedResourcesData; the EmbeddedResources
# namespace (processor/EmbeddedResources.h) re-exports its constants and lists
# and gives the two lookups by name.
juce_add_binary_data(MorvaneResourceData
    NAMESPACE EmbeddedResourcesData
    HEADER_NAME EmbeddedResourcesData.h
    SOURCES ${morvane_resource_paths})
set_target_properties(MorvaneResourceData PROPERTIES POSITION_INDEPENDENT_CODE ON)
