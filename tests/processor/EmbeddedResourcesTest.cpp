/*
 * Checks the resources compiled into the binary against the files they came from. Lookups go by
 * resource name and return a pointer plus a size, or null and size 0 for an unknown name. The name
 * list and the file name list run in parallel, so one index links a resource to its file on disk.
 */
#include "processor/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

TEST (EmbeddedResources, LooksUpDataBySizeAndResourceName)
{
    int size = -1;
    const char* vu = EmbeddedResources::getNamedResource ("VU_png", size);
    ASSERT_NE (vu, nullptr);
    EXPECT_EQ (size, EmbeddedResources::VU_pngSize);
    EXPECT_EQ (std::memcmp (vu, "\x89PNG\r\n\x1a\n", 8), 0);

    const char* soft = EmbeddedResources::getNamedResource ("MRVSoft_json", size);
    ASSERT_NE (soft, nullptr);
    EXPECT_EQ (size, EmbeddedResources::MRVSoft_jsonSize);
    EXPECT_EQ (soft[0], '{');
    // The lookup returns the embedded array itself, not a copy, so there is nothing to free.
    EXPECT_EQ (soft, EmbeddedResources::MRVSoft_json);

    for (const char* notAName : { "VU.png", "vu_png", "", static_cast<const char*> (nullptr), "\xc3\xa9" })
    {
        // A value other than 0 beforehand proves that a failed lookup writes the size.
        size = 123;
        EXPECT_EQ (EmbeddedResources::getNamedResource (notAName, size), nullptr);
        EXPECT_EQ (size, 0);
    }
}

TEST (EmbeddedResources, EveryResourceHoldsItsFileByteForByte)
{
    // Adding or removing a resource means changing this count too.
    ASSERT_EQ (EmbeddedResources::namedResourceListSize, 28);
    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        const char* name = EmbeddedResources::namedResourceList[i];
        const char* fileName = EmbeddedResources::originalFilenames[i];
        SCOPED_TRACE (name);
        EXPECT_STREQ (EmbeddedResources::getNamedResourceOriginalFilename (name), fileName);

        std::ifstream in (std::string (MORVANE_RESOURCES_DIR) + "/" + fileName, std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        int size = 0;
        const char* data = EmbeddedResources::getNamedResource (name, size);
        // The sizes must agree first, or memcmp could read past the shorter buffer. A file that
        // can't be opened gives no bytes and fails here.
        ASSERT_EQ (static_cast<size_t> (size), bytes.size());
        EXPECT_EQ (std::memcmp (data, bytes.data(), bytes.size()), 0);
    }
}

TEST (EmbeddedResources, OriginalFilenameLookup)
{
    // Resource names must be valid identifiers: spaces and dots become underscores, the hyphen is
    // dropped, and a leading digit gets an underscore in front.
    const std::pair<const char*, const char*> cases[] = {
        { "_01_Digit_ttf", "01 Digit.ttf" },
        { "CHUBBYCHOOSEMIBOLD_OTF", "CHUBBYCHOO-SEMIBOLD.OTF" },
        { "Techovier_Black_ttf", "Techovier Black.ttf" },
        { "Power_mrv_png", "Power_mrv.png" },
    };
    for (const auto& [name, file] : cases)
        EXPECT_STREQ (EmbeddedResources::getNamedResourceOriginalFilename (name), file);

    EXPECT_EQ (EmbeddedResources::getNamedResourceOriginalFilename ("VU.png"), nullptr);
    EXPECT_EQ (EmbeddedResources::getNamedResourceOriginalFilename (""), nullptr);
    EXPECT_EQ (EmbeddedResources::getNamedResourceOriginalFilename (nullptr), nullptr);
}
