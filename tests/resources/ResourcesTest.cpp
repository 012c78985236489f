// The editor's pictures and fonts: every file the plug-in embeds must be
// there, decode, and have the geometry that the editor's drawing code assumes
// (frame sizes and counts, opaque knob strips that blend into the panel).
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// Fixed at compile time through a macro that the build must define as a string.
const std::filesystem::path resourcesDir { MORVANE_RESOURCES_DIR };

struct Rgba
{
    std::uint32_t width = 0, height = 0;
    // These describe the image as stored in the file. The pixels below are expanded to RGBA
    // whatever the file's format.
    bool hasAlpha = false, isPalette = false;
    std::vector<std::uint8_t> pixels; // RGBA, row by row

    // Four bytes per pixel; the row product is formed in size_t. In an image 10 wide, pixel (3, 2)
    // starts at byte (2 * 10 + 3) * 4 = 92. There is no range check, so callers must keep x and y
    // inside the image.
    const std::uint8_t* at (std::uint32_t x, std::uint32_t y) const { return &pixels[(std::size_t (y) * width + x) * 4]; }
};

// Decodes the whole file, so a truncated or corrupt image fails here.
bool decodePng (const std::filesystem::path& file, Rgba& out, std::string& error)
{
    // libpng's simplified API needs the structure zeroed and its version set before the first
    // call.
    png_image image {};
    image.version = PNG_IMAGE_VERSION;

    if (! png_image_begin_read_from_file (&image, file.string().c_str()))
    {
        error = image.message;
        return false;
    }

    out.width = image.width;
    out.height = image.height;
    // Both flags must be read before format is overwritten below: until then it describes the
    // file, afterwards the layout wanted for the output.
    out.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    out.isPalette = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    image.format = PNG_FORMAT_RGBA;
    // The size macro works from the format, so this has to follow the switch to RGBA; it comes to
    // width * height * 4 bytes.
    out.pixels.resize (PNG_IMAGE_SIZE (image));

    // The zero row stride means tightly packed rows from the top down, which is the layout that
    // at() relies on.
    if (! png_image_finish_read (&image, nullptr, out.pixels.data(), 0, nullptr))
    {
        error = image.message;
        png_image_free (&image);
        return false;
    }

    return true;
}

// Selects which checks an image gets beyond existence, decoding and size.
enum class Kind
{
    knobStrip,   // opaque 8-bit palette, painted over the panel
    meterStrip,  // opaque
    buttonStrip, // two frames that must differ
    picture
};

struct ImageCase
{
    const char* file;
    // The height is that of the whole file; frames are stacked from top to bottom in it.
    std::uint32_t width, height, frames;
    Kind kind;
    int designX = 0, designY = 0; // knob strips: where the editor places the frame
};

// Drive.png, for example, holds 64 frames of 9792 / 64 = 153 rows. Placed at (283, 294) a frame
// ends at column 445 and row 447, inside the 1413 x 610 panel. A knob position must keep its frame
// inside the panel, because the edge comparison reads the panel there unchecked.
const ImageCase imageCases[] = {
    { "Power_mrv.png", 115, 228, 2, Kind::buttonStrip },
    { "SWITCH.png", 124, 306, 2, Kind::buttonStrip },
    { "morvane_back.png", 1413, 610, 1, Kind::picture },
    { "Delete_60x60.png", 60, 120, 2, Kind::buttonStrip },
    { "Drive.png", 162, 9792, 64, Kind::knobStrip, 283, 294 },
    { "DRYMIX.png", 106, 6336, 64, Kind::knobStrip, 772, 386 },
    { "Hp.png", 86, 5120, 64, Kind::knobStrip, 1156, 478 },
    { "IN.png", 102, 6016, 64, Kind::knobStrip, 529, 386 },
    { "LeftPreset_60x60.png", 60, 120, 2, Kind::buttonStrip },
    { "link_button.png", 150, 192, 2, Kind::buttonStrip },
    { "LP.png", 92, 5696, 64, Kind::knobStrip, 1261, 473 },
    { "OUT.png", 97, 5632, 64, Kind::knobStrip, 659, 388 },
    { "Output.png", 148, 9216, 64, Kind::knobStrip, 967, 295 },
    { "RightPreset_60x60.png", 60, 120, 2, Kind::buttonStrip },
    { "Save_60x60.png", 60, 120, 2, Kind::buttonStrip },
    { "VU.png", 398, 17664, 64, Kind::meterStrip },
};

// GoogleTest finds this overload by the argument's type and shows the file name in place of the
// structure's raw bytes.
void PrintTo (const ImageCase& c, std::ostream* os) { *os << c.file; }

class ImageResource : public ::testing::TestWithParam<ImageCase>
{
};

// Mean absolute RGB difference between two equally sized bands of rows.
double frameDifference (const Rgba& img, std::uint32_t frameHeight, std::uint32_t a, std::uint32_t b)
{
    // Frame n starts at row n * frameHeight. The sum takes in four channels, alpha included, and
    // the divisor matches, so the result is a mean per channel on a scale of 0 to 255.
    double sum = 0;
    for (std::uint32_t y = 0; y < frameHeight; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x)
            for (int c = 0; c < 4; ++c)
                sum += std::abs (int (img.at (x, a * frameHeight + y)[c]) - int (img.at (x, b * frameHeight + y)[c]));
    return sum / (double (frameHeight) * img.width * 4);
}

TEST_P (ImageResource, DecodesWithTheGeometryTheEditorDrawsWith)
{
    const auto& c = GetParam();
    const auto file = resourcesDir / c.file;
    ASSERT_TRUE (std::filesystem::is_regular_file (file)) << file;

    Rgba img;
    std::string error;
    ASSERT_TRUE (decodePng (file, img, error)) << c.file << ": " << error;
    EXPECT_EQ (img.width, c.width) << c.file;
    EXPECT_EQ (img.height, c.height) << c.file;
    EXPECT_EQ (img.height % c.frames, 0u) << c.file << " does not divide into " << c.frames << " frames";

    // Taken from the decoded image, not from the table, so the frame reads below stay inside the
    // pixels even if the height check has failed.
    const auto frameHeight = img.height / c.frames;

    switch (c.kind)
    {
        case Kind::knobStrip:
            EXPECT_TRUE (img.isPalette) << c.file;
            EXPECT_FALSE (img.hasAlpha) << c.file << " must be opaque";
            // Compares the first frame with the last, which catches a strip that repeats one
            // picture but not a single repeated frame in the middle.
            EXPECT_GT (frameDifference (img, frameHeight, 0, c.frames - 1), 0.5) << c.file << ": the knob does not turn";
            break;
        case Kind::meterStrip:
            EXPECT_FALSE (img.hasAlpha) << c.file << " must be opaque";
            EXPECT_GT (frameDifference (img, frameHeight, 0, c.frames - 1), 0.5) << c.file << ": the needle does not move";
            break;
        case Kind::buttonStrip:
            EXPECT_GT (frameDifference (img, frameHeight, 0, 1), 0.5) << c.file << ": both states look the same";
            break;
        case Kind::picture:
            EXPECT_FALSE (img.hasAlpha) << c.file << " must be opaque";
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (AllImages, ImageResource, ::testing::ValuesIn (imageCases),
                          [] (const auto& info)
                          {
                              // Test names may hold only letters, digits and underscores, so
                              // Power_mrv.png becomes Power_mrv_png. The results must also differ
                              // from one another.
                              std::string name = info.param.file;
                              for (auto& ch : name)
                                  if (! std::isalnum ((unsigned char) ch))
                                      ch = '_';
                              return name;
                          });

// An opaque knob frame is drawn over the background at its design position;
// its outer pixels must be the panel's own, or the knob shows a box around it.
TEST (KnobStrips, EveryFrameEdgeMatchesThePanelBehindIt)
{
    Rgba back;
    std::string error;
    ASSERT_TRUE (decodePng (resourcesDir / "morvane_back.png", back, error)) << error;
    // The design positions are pixels of a panel of exactly this size, so another size would make
    // the comparisons meaningless or read outside the image.
    ASSERT_EQ (back.width, 1413u);
    ASSERT_EQ (back.height, 610u);

    for (const auto& c : imageCases)
    {
        if (c.kind != Kind::knobStrip)
            continue;

        Rgba strip;
        ASSERT_TRUE (decodePng (resourcesDir / c.file, strip, error)) << c.file << ": " << error;
        const auto fh = strip.height / c.frames;

        // The first, middle and last frames stand for the strip: 0, 32 and 63 of 64.
        for (std::uint32_t frame : { 0u, c.frames / 2, c.frames - 1 })
        {
            double sum = 0;
            int count = 0;
            // Adds the difference between one frame pixel and the panel pixel behind it. Only RGB
            // counts, so each call adds three samples.
            auto compare = [&] (std::uint32_t x, std::uint32_t y)
            {
                const auto* s = strip.at (x, frame * fh + y);
                const auto* b = back.at (std::uint32_t (c.designX) + x, std::uint32_t (c.designY) + y);
                for (int ch = 0; ch < 3; ++ch)
                    sum += std::abs (int (s[ch]) - int (b[ch]));
                count += 3;
            };
            for (std::uint32_t x = 0; x < strip.width; ++x)
            {
                compare (x, 0);
                compare (x, fh - 1);
            }
            // Starts at 1 and stops before the last row because the corners were counted with the
            // top and bottom rows. A Drive.png frame gives 2 * 162 + 2 * 151 = 626 edge pixels, or
            // 1878 samples.
            for (std::uint32_t y = 1; y + 1 < fh; ++y)
            {
                compare (0, y);
                compare (strip.width - 1, y);
            }
            // The limit applies to the mean, so a few stray pixels pass while a visible box along
            // the edge does not.
            EXPECT_LT (sum / count, 3.0) << c.file << " frame " << frame << " does not blend into the panel";
        }
    }
}

struct FontCase
{
    const char* file;
    const char* format;   // FreeType's name of the outline format
    unsigned long sample; // a character the font must draw
};

// The digit fonts are tested with '8', the others with 'A'. The .mtt file is a Macintosh
// container, and FreeType is expected to reach the TrueType font inside it.
const FontCase fontCases[] = {
    { "basic_sans_serif_7.ttf", "TrueType", 'A' },
    { "Techovier Black.ttf", "TrueType", 'A' },
    { "Techovier Bold.otf", "CFF", 'A' },
    { "Techovier Light.ttf", "TrueType", 'A' },
    { "Techovier Thin.ttf", "TrueType", 'A' },
    { "Techovier.ttf", "TrueType", 'A' },
    { "01 Digit.ttf", "TrueType", '8' },
    { "01_Digit.mtt", "TrueType", '8' },
    { "CHUBBYCHOO-SEMIBOLD.OTF", "CFF", 'A' },
};

// Releases the library in its destructor, so it is closed even when a failed ASSERT leaves the
// test early.
struct FreeTypeLibrary
{
    FT_Library lib = nullptr;
    FreeTypeLibrary() { FT_Init_FreeType (&lib); }
    ~FreeTypeLibrary() { FT_Done_FreeType (lib); }
};

TEST (Fonts, EveryFontFileLoadsAsAFontOfItsKind)
{
    FreeTypeLibrary ft;
    ASSERT_NE (ft.lib, nullptr);

    for (const auto& c : fontCases)
    {
        const auto file = resourcesDir / c.file;
        ASSERT_TRUE (std::filesystem::is_regular_file (file)) << file;

        FT_Face face = nullptr;
        ASSERT_EQ (FT_New_Face (ft.lib, file.string().c_str(), 0, &face), 0) << c.file << " is no font FreeType can open";
        EXPECT_STREQ (FT_Get_Font_Format (face), c.format) << c.file;
        EXPECT_NE (face->family_name, nullptr) << c.file;
        // Index 0 is the missing-glyph entry, so a font without the character would still draw
        // something; this check tells the two apart.
        EXPECT_NE (FT_Get_Char_Index (face, c.sample), 0u) << c.file << " lacks '" << char (c.sample) << "'";
        // A width of 0 means the same as the height, so the size is 30 by 30 pixels.
        EXPECT_EQ (FT_Set_Pixel_Sizes (face, 0, 30), 0) << c.file;
        EXPECT_EQ (FT_Load_Char (face, c.sample, FT_LOAD_RENDER), 0) << c.file;
        // The bitmap belongs to the face and must be read before the face is released.
        EXPECT_GT (face->glyph->bitmap.rows, 10u) << c.file << " renders nothing at height 30";
        FT_Done_Face (face);
    }
}

std::vector<std::uint8_t> readAll (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    // Stream buffer iterators take the bytes as they are, without skipping white space. A file
    // that cannot be opened gives an empty vector, which the size checks in the caller catch.
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// Works from the top bit down, starting at 0, with no final inversion. A single byte 0x01 becomes
// 0x0100, reaches 0x8000 after seven shifts, and the eighth drops the top bit and leaves 0x1021.
std::uint16_t crc16Xmodem (const std::uint8_t* data, std::size_t size)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        crc = std::uint16_t (crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = std::uint16_t ((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Reads a big-endian number: 0, 0, 1, 2 gives 258. The bytes are widened before shifting so that a
// high first byte cannot overflow an int. Four readable bytes are required.
std::uint32_t be32 (const std::uint8_t* p) { return std::uint32_t (p[0]) << 24 | std::uint32_t (p[1]) << 16 | std::uint32_t (p[2]) << 8 | p[3]; }

// The Macintosh font file: a MacBinary II header whose CRC checks, forks
// whose lengths add up, and the digit font inside its resource fork.
TEST (Fonts, MacFontFileIsValidMacBinaryHoldingTheDigitFont)
{
    const auto mac = readAll (resourcesDir / "01_Digit.mtt");
    const auto ttf = readAll (resourcesDir / "01 Digit.ttf");
    // The header is 128 bytes long, and the fixed offsets read below lie within it.
    ASSERT_GE (mac.size(), 128u);
    ASSERT_FALSE (ttf.empty());

    EXPECT_EQ (mac[0], 0);
    // A length byte comes first and the name follows without a terminator, so the length must be
    // passed.
    const std::string name (reinterpret_cast<const char*> (&mac[2]), mac[1]);
    EXPECT_EQ (name, "01 Digit");
    // The checksum covers bytes 0 to 123 and is stored right after them, high byte first.
    EXPECT_EQ (crc16Xmodem (mac.data(), 124), std::uint16_t (mac[124] << 8 | mac[125]));

    const auto dataLength = be32 (&mac[83]);
    const auto rsrcLength = be32 (&mac[87]);
    // Each fork is filled up to a multiple of 128 bytes: 1 and 128 both give 128, 129 gives 256,
    // and an empty fork takes no space.
    auto padded = [] (std::uint32_t n) { return (n + 127u) / 128u * 128u; };
    EXPECT_EQ (mac.size(), 128u + padded (dataLength) + padded (rsrcLength));

    // The resource fork's data area holds the TrueType font as one resource.
    const auto* fork = mac.data() + 128 + padded (dataLength);
    // The fork opens with the offset of its data area, counted from the start of the fork. There
    // each resource has a four-byte length in front of its bytes, hence the + 4 below.
    const auto dataOffset = be32 (fork);
    ASSERT_LT (dataOffset + 4u, rsrcLength);
    const auto resourceLength = be32 (fork + dataOffset);
    // Fatal, because the comparison below walks the length of the .ttf file through the fork.
    ASSERT_EQ (resourceLength, ttf.size());
    EXPECT_TRUE (std::equal (ttf.begin(), ttf.end(), fork + dataOffset + 4));
}
} // namespace
