# Build settings shared by every target of ours.

if(MORVANE_SANITIZE)
    # Applied globally so JUCE's own code and ours are instrumented alike.
    add_compile_options(-fsanitize=${MORVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${MORVANE_SANITIZE})
endif()

function(morvane_target_defaults target)
    target_compile_features(${target} PUBLIC cxx_std_17)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

if(MORVANE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # A fuzz build instruments everything, JUCE included, for coverage and the
    # sanitizers; the fuzz targets add libFuzzer's main when they link.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
