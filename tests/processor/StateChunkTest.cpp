/*
 * Checks that the processor's state survives the trip through a binary chunk and that a damaged
 * chunk changes nothing. Chunks come from the processor itself, from a serialised juce::ValueTree,
 * or from ChunkBytes, which writes the stream by hand. A test restores one and then compares the
 * parameter values and often the bytes saved afterwards, since those also show what is in the
 * tree. The two large tables pass the same bytes to StateChunkReader directly, so its verdict and
 * the processor's behaviour are checked together. Their cases share one processor, so the expected
 * values are taken before the loop starts.
 */
#include "processor/GuipluginAudioProcessor.h"
#include "processor/StateChunkReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

namespace
{
struct StateChunk : ::testing::Test
{
    // Declared before the processor, so the framework is set up before the processor is built and
    // shut down after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    GuipluginAudioProcessor processor;

    // Gives the value in the parameter's own units. An id the processor does not know yields a
    // null pointer here, so a misspelt id crashes the test instead of failing it.
    float value (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    // Takes the parameter's own units and converts them, since parameters are set in the range 0
    // to 1.
    void set (const char* id, float v)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // Writes the tree as it stands, without going through the processor, so a test can make chunks
    // that leave out parameters or hold values out of range.
    juce::MemoryBlock chunkOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream stream (block, false);
        tree.writeToStream (stream);
        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    // Normalised values in the processor's own parameter order. Two snapshots are compared
    // exactly, so the slightest drift in a round trip shows.
    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }
};

// Stores the value as a double, the kind the processor's own chunks hold.
juce::ValueTree paramChild (const char* id, double v)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);
    child.setProperty ("value", v, nullptr);
    return child;
}
} // namespace

TEST_F (StateChunk, NewProcessorWritesElevenParamsAtTheirDefaults)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());

    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "Morvane");
    ASSERT_EQ (tree.getNumChildren(), 11);

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto child = tree.getChildWithProperty ("id", ranged->getParameterID());
        ASSERT_TRUE (child.isValid()) << ranged->getParameterID();
        EXPECT_EQ (child.getType().toString(), "PARAM");
        // The chunk holds a double, which is narrowed to float before the comparison because the
        // parameter's own value is a float.
        EXPECT_EQ (static_cast<float> (static_cast<double> (child["value"])),
                   ranged->convertFrom0to1 (ranged->getDefaultValue()));
    }
}

TEST_F (StateChunk, RoundTripChangesNothingAndCarriesChangedValues)
{
    set ("driveKnob", -12.5f);
    set ("boostButton", 1.0f);
    set ("lpKnob", 8000.0f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto before = allValues();
    restore (block);
    EXPECT_EQ (allValues(), before);

    // A second processor starts from the defaults, so the three values it ends up with must have
    // come out of the chunk.
    GuipluginAudioProcessor other;
    other.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (other.getValueTreeState().getRawParameterValue ("driveKnob")->load(), -12.5f);
    EXPECT_EQ (other.getValueTreeState().getRawParameterValue ("boostButton")->load(), 1.0f);
    EXPECT_EQ (other.getValueTreeState().getRawParameterValue ("lpKnob")->load(), 8000.0f);
}

TEST_F (StateChunk, ChunkNamingTwoParametersChangesOnlyThose)
{
    // Moved away from its default, so the test can tell a parameter the chunk leaves out, which
    // keeps its 10, from one that is reset.
    set ("outputKnob", 10.0f);
    juce::ValueTree tree ("Morvane");
    tree.appendChild (paramChild ("driveKnob", -6.0), nullptr);
    tree.appendChild (paramChild ("powerButton", 1.0), nullptr);

    restore (chunkOf (tree));

    EXPECT_EQ (value ("driveKnob"), -6.0f);
    EXPECT_EQ (value ("powerButton"), 1.0f);
    EXPECT_EQ (value ("outputKnob"), 10.0f);
    EXPECT_EQ (value ("lpKnob"), 20000.0f);
    EXPECT_EQ (value ("linkOnOfFButton"), 1.0f);
}

// The previous version installed chunks through the parameter state alone,
// which gives a parameter the chunk leaves out a PARAM child with only its id,
// and its next chunk carried that child so. Such a project must still load:
// the id-only parameter takes its default, the others their stored values.
TEST_F (StateChunk, ChunksOfThePreviousVersionWithIdOnlyChildrenAreTaken)
{
    GuipluginAudioProcessor previous;
    auto& previousState = previous.getValueTreeState();
    juce::ValueTree partial ("Morvane");
    partial.appendChild (paramChild ("driveKnob", -6.0), nullptr);
    previousState.replaceState (partial);  // what the previous version's setStateInformation did
    const auto older = chunkOf (previousState.copyState());  // and its getStateInformation
    // Makes sure the chunk really has the older shape. If the framework began to write the value,
    // the test would otherwise pass without testing anything.
    ASSERT_FALSE (juce::ValueTree::readFromData (older.getData(), older.getSize())
                      .getChildWithProperty ("id", "lpKnob").hasProperty ("value"));

    // Both are moved away from what the chunk should give, so lpKnob at 20000 afterwards shows a
    // reset to the default and not a value left alone.
    set ("lpKnob", 5000.0f);
    set ("driveKnob", -20.0f);
    restore (older);

    EXPECT_EQ (value ("driveKnob"), -6.0f);
    EXPECT_EQ (value ("lpKnob"), 20000.0f);

    // What is saved afterwards names every value.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    for (const auto& child : juce::ValueTree::readFromData (block.getData(), block.getSize()))
        EXPECT_TRUE (child.hasProperty ("value")) << child["id"].toString();
}

TEST_F (StateChunk, StoredValuesOutsideTheRangeAreClamped)
{
    juce::ValueTree tree ("Morvane");
    tree.appendChild (paramChild ("lpKnob", 50000.0), nullptr);
    tree.appendChild (paramChild ("hpKnob", 5.0), nullptr);
    restore (chunkOf (tree));

    EXPECT_EQ (value ("lpKnob"), 20000.0f);
    EXPECT_EQ (value ("hpKnob"), 20.0f);
}

TEST_F (StateChunk, BytesWithoutAValidTreeChangeNothing)
{
    set ("driveKnob", -3.0f);
    const auto before = allValues();

    // The leading zero reads as an empty type name, which makes no valid tree. The calls below add
    // a null pointer, a length of 0 and a negative length, which would be enormous if taken as an
    // unsigned size.
    const char zeroFirst[] = { 0, 1, 2, 3 };
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (zeroFirst, 0);
    processor.setStateInformation (zeroFirst, sizeof (zeroFirst));
    processor.setStateInformation (zeroFirst, -5);

    EXPECT_EQ (allValues(), before);
}

TEST_F (StateChunk, WritingReplacesWhateverTheBlockHeld)
{
    juce::MemoryBlock fresh;
    processor.getStateInformation (fresh);

    // The block starts with 1000 zero bytes. Comparing blocks covers their size too, so leftovers
    // behind the new chunk would fail the test.
    juce::MemoryBlock block (1000, true);
    processor.getStateInformation (block);
    EXPECT_EQ (block, fresh);
}

// Hosts may save and restore the chunk on a thread of their own while the
// message thread changes parameters and the tree.
TEST_F (StateChunk, StateCallsAreSafeOffTheMessageThread)
{
    juce::MemoryBlock initial;
    processor.getStateInformation (initial);

    std::atomic<bool> done { false };
    std::thread hostThread ([&] {
        for (int i = 0; i < 300; ++i)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            EXPECT_TRUE (juce::ValueTree::readFromData (block.getData(), block.getSize()).isValid());
            // Even passes put the initial state back and odd ones the chunk just saved, so the
            // tree is replaced both with other contents and with what it was just holding.
            processor.setStateInformation (i % 2 == 0 ? initial.getData() : block.getData(),
                                           static_cast<int> (i % 2 == 0 ? initial.getSize() : block.getSize()));
        }
        done = true;
    });

    // Runs for as long as the other thread needs, sweeping the drive from 0 to -35. No final value
    // is expected, because the two threads interleave differently each time; the check is that
    // each saved chunk can be read.
    for (int i = 0; ! done; ++i)
    {
        set ("driveKnob", -static_cast<float> (i % 36));
        processor.getValueTreeState().copyState(); // what the parameter-state timer does: copy values into the tree
    }

    // The thread refers to the locals and the fixture, so it has to end before they go away.
    hostThread.join();
}

//==============================================================================
// Damaged and hostile chunks

namespace
{
// Writes value-tree stream bytes by hand, so that chunks can say things that
// no juce::ValueTree would write.
struct ChunkBytes
{
    // The stream below writes into this block and keeps a reference to it, so the block has to be
    // declared first.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out { block, false };

    ChunkBytes& text (const juce::String& s) { out.writeString (s); return *this; }
    // Writes a byte giving the number of bytes that follow and then the value, with the sign kept
    // in the first byte: 3 becomes 1, 3 and 0 a single zero. The number is written as given,
    // whether or not that many items follow.
    ChunkBytes& count (int n) { out.writeCompressedInt (n); return *this; }
    // Bytes as they are, without length or terminator, for the parts a case wants to be wrong.
    ChunkBytes& raw (std::initializer_list<int> bytes)
    {
        for (auto b : bytes)
            out.writeByte (static_cast<char> (b));
        return *this;
    }
    // The value writes its own length and kind in front of its data, which is what the damaged
    // cases imitate by hand.
    ChunkBytes& property (const juce::String& name, const juce::var& v)
    {
        out.writeString (name);
        v.writeToStream (out);
        return *this;
    }
    ChunkBytes& param (const juce::String& id, const juce::var& v)
    {
        return text ("PARAM").count (2).property ("id", id).property ("value", v).count (0);
    }
    // The stream enlarges the block ahead of what it writes; the flush cuts it back to the bytes
    // written, so it must come before the block is copied.
    juce::MemoryBlock bytes()
    {
        out.flush();
        return block;
    }
};

// The root and the innermost child come on top of the loop, so the tree has depth + 2 levels: a
// depth of 3 gives 5. The limit tests below subtract from maxDepth accordingly.
juce::MemoryBlock deepNesting (int depth)
{
    ChunkBytes c;
    c.text ("Morvane").count (0).count (1);
    for (int i = 0; i < depth; ++i)
        c.text ("PARAM").count (0).count (1);
    return c.text ("PARAM").count (0).count (0).bytes();
}

juce::MemoryBlock randomBytes (size_t size, unsigned seed, bool withRootType)
{
    // A fixed seed gives the same bytes in every run, so a failing case can be repeated.
    std::mt19937 rng (seed);
    juce::MemoryBlock block (size);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char> (rng());
    // Copies eight bytes, the seven letters and their terminator, so the random part begins where
    // the property count is expected. The size check leaves at least one byte for it.
    if (withRootType && size > 8)
        std::memcpy (bytes, "Morvane", 8);
    return block;
}
} // namespace

namespace
{
// Every parameter away from its default.
const std::pair<const char*, double> storedValues[] = {
    { "driveKnob", -12.0 }, { "outputKnob", 12.0 }, { "intrimKnob", 3.0 },  { "outtrimKnob", -2.0 },
    { "drymixKnob", -20.0 }, { "lpKnob", 8000.0 },  { "hpKnob", 100.0 },    { "modelKnob", 2.0 },
    { "linkOnOfFButton", 0.0 }, { "boostButton", 1.0 }, { "powerButton", 1.0 },
};

// A full chunk as this version writes it, and what a later version, another
// version or a host may make of it.
struct FullChunk
{
    // The flags can be combined freely, except that switchesAsBools wins over switchesAsInts. With
    // none set, bytes() gives exactly what this version would save.
    bool laterRootProperty = false;
    bool unknownParameterFirst = false, unknownParameterLast = false;
    bool laterChildTree = false;
    bool switchesAsBools = false;
    bool switchesAsInts = false;
    bool driveTwice = false;
    // Read when driveTwice is set. The first entry for driveKnob keeps its -12, so a different
    // number here shows which of the two is taken.
    double secondDrive = -12.0;
    bool driveAsText = false;
    bool idlessParameter = false;
    bool extraParameterProperty = false;
    int paddingBytes = 0;

    juce::MemoryBlock bytes() const
    {
        ChunkBytes c;
        // The stream states each count before the items, so this has to match the properties
        // written below, or the reader would take a property for the child count.
        c.text ("Morvane").count (laterRootProperty ? 3 : 2);
        c.property ("Current_Selected_Preset", "Crunch").property ("Preset_Has_Been_Modified", true);
        if (laterRootProperty)
            c.property ("Theme", "dark");

        // Each flag adds 0 or 1 to the eleven known parameters. With all five set the count is 16,
        // and a new optional child must be added here as well as written below.
        c.count (11 + unknownParameterFirst + unknownParameterLast + laterChildTree + driveTwice + idlessParameter);

        if (unknownParameterFirst)
            c.param ("tiltKnob", 3.0);
        // Its value of -30 differs from each stored one, so it would be noticed if the reader
        // assigned it to some parameter.
        if (idlessParameter)
            c.text ("PARAM").count (1).property ("value", -30.0).count (0);

        for (const auto& [id, v] : storedValues)
        {
            const bool isSwitch = juce::String (id).endsWith ("Button");
            const juce::var value = isSwitch && switchesAsBools ? juce::var (v != 0.0)
                                  : isSwitch && switchesAsInts  ? juce::var (static_cast<int> (v))
                                  : driveAsText && juce::String (id) == "driveKnob" ? juce::var ("-12")
                                                                                    : juce::var (v);
            // The extra property stands between id and value, so a reader that expected the value
            // straight after the id would pick up the 1.
            if (extraParameterProperty)
                c.text ("PARAM").count (3).property ("id", id).property ("automation", 1).property ("value", value).count (0);
            else
                c.param (id, value);
        }

        if (driveTwice)
            c.param ("driveKnob", secondDrive);
        if (laterChildTree)
            c.text ("MIDI_LEARN").count (1).property ("version", 2).count (1)
                .text ("MAPPING").count (2).property ("cc", 74).property ("parameter", "driveKnob").count (0);
        if (unknownParameterLast)
            c.param ("tiltKnob", 3.0);

        auto block = c.bytes();
        // Appended after the finished tree, outside any count, as a host that rounds up its
        // storage would do. With no padding this adds nothing.
        block.append (std::string (static_cast<size_t> (paddingBytes), '\0').data(), static_cast<size_t> (paddingBytes));
        return block;
    }
};
} // namespace

// Later versions add settings, parameters and nodes; hosts pad chunks and
// store what they read back in their own kinds. None of that may cost a user
// the session: what this version knows is taken, the rest left out of what
// is saved afterwards.
TEST_F (StateChunk, ChunksOfOtherVersionsAndHostsRestoreWhatThisVersionKnows)
{
    juce::MemoryBlock defaults;
    processor.getStateInformation (defaults);
    const auto defaultValues = allValues();

    // What this version itself saves for the full state, and its values.
    const auto plain = FullChunk {}.bytes();
    restore (plain);
    const auto stored = allValues();
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    // The cases below compare what is saved with these bytes, so the test stops here if the
    // hand-written chunk differs in order or kind from what the processor writes.
    ASSERT_EQ (saved, plain) << "the full chunk does not round-trip";
    EXPECT_EQ (value ("driveKnob"), -12.0f);
    EXPECT_EQ (value ("outputKnob"), 12.0f);
    EXPECT_EQ (value ("boostButton"), 1.0f);
    // Each stored value has to differ from its default, or a parameter that a case failed to
    // restore would go unnoticed. Indexing storedValues alongside relies on its being in the
    // processor's parameter order.
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_NE (stored[i], defaultValues[i]) << storedValues[i].first;

    // These two build a chunk in one expression: drive adds a second driveKnob entry with the
    // given value, and with applies a change to a copy of the plain chunk.
    auto drive = [] (double v) { FullChunk c; c.driveTwice = true; c.secondDrive = v; return c; };
    auto with = [] (auto change) { FullChunk c; change (c); return c; };

    const struct
    {
        const char* name;
        FullChunk chunk;
    } cases[] = {
        { "one more root property", with ([] (FullChunk& c) { c.laterRootProperty = true; }) },
        { "a PARAM of an unknown id at the end", with ([] (FullChunk& c) { c.unknownParameterLast = true; }) },
        { "a PARAM of an unknown id first", with ([] (FullChunk& c) { c.unknownParameterFirst = true; }) },
        { "a child of another type with properties and a child", with ([] (FullChunk& c) { c.laterChildTree = true; }) },
        { "the switches stored as bools", with ([] (FullChunk& c) { c.switchesAsBools = true; }) },
        { "the switches stored as ints", with ([] (FullChunk& c) { c.switchesAsInts = true; }) },
        { "16 zero bytes after the tree", with ([] (FullChunk& c) { c.paddingBytes = 16; }) },
        { "an id written twice with the same value", drive (-12.0) },
        { "an id written twice, the second value another", drive (-3.0) },
        { "a PARAM without an id", with ([] (FullChunk& c) { c.idlessParameter = true; }) },
        { "a PARAM with a property more", with ([] (FullChunk& c) { c.extraParameterProperty = true; }) },
        { "all of these at once", with ([] (FullChunk& c) {
              // Leaves out switchesAsInts, which the bools would override, and driveAsText, whose
              // result differs and is checked on its own after the loop.
              c.laterRootProperty = c.unknownParameterFirst = c.unknownParameterLast = c.laterChildTree = true;
              c.switchesAsBools = c.idlessParameter = c.extraParameterProperty = c.driveTwice = true;
              c.secondDrive = -3.0;
              c.paddingBytes = 16;
          }) },
    };

    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        ids.add (static_cast<juce::RangedAudioParameter*> (p)->getParameterID());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = c.chunk.bytes();

        // A new reader for each case, so an error message cannot come from the chunk before.
        StateChunkReader reader (ids);
        EXPECT_TRUE (reader.read (bytes.getData(), bytes.getSize())) << reader.getError();

        // Back to the defaults first, so the values compared below come from this chunk and not
        // from the previous case.
        restore (defaults);
        restore (bytes);
        EXPECT_EQ (allValues(), stored);
        EXPECT_EQ (processor.getValueTreeState().state["Current_Selected_Preset"].toString(), "Crunch");
        EXPECT_TRUE (static_cast<bool> (processor.getValueTreeState().state["Preset_Has_Been_Modified"]));

        juce::MemoryBlock after;
        processor.getStateInformation (after);
        // Equality to the byte shows that unknown properties, parameters and children were
        // dropped, that switches are saved as doubles again, and that the second drive entry and
        // the padding are gone.
        EXPECT_EQ (after, plain) << "what this version does not know was saved back";

        // A preset file holding the same bytes is taken the same way.
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("other-version.kvp");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        // The defaults go in again because the chunk above has already set every value; without
        // this a preset that loaded nothing would pass.
        restore (defaults);
        processor.getPresetManager().loadPresetFromFile (file);
        EXPECT_EQ (allValues(), stored);
        file.deleteFile();
    }

    // A value that is not a number leaves its parameter as it is; the rest is taken.
    restore (defaults);
    restore (with ([] (FullChunk& c) { c.driveAsText = true; }).bytes());
    auto expected = stored;
    // Index 0 is driveKnob, the first entry of storedValues. The defaults were restored just
    // before, so keeping its value means keeping the default.
    expected[0] = defaultValues[0];
    EXPECT_EQ (allValues(), expected);

    // Nested as deep as the limit allows: an idle chunk, taken.
    restore (plain);
    StateChunkReader reader (ids);
    // Two less than the limit, because deepNesting adds the root and the innermost child: the tree
    // has exactly maxDepth levels. None of its nodes carries an id, so no parameter moves.
    const auto deepest = deepNesting (StateChunkReader::maxDepth - 2);
    EXPECT_TRUE (reader.read (deepest.getData(), deepest.getSize())) << reader.getError();
    restore (deepest);
    EXPECT_EQ (allValues(), stored);
}

// Every one of these must leave the state exactly as it was: the parameters,
// the tree and the chunk written afterwards.
TEST_F (StateChunk, DamagedOrHostileChunksLeaveTheStateAsItWas)
{
    // Values away from the defaults, so a chunk that reset the state instead of leaving it alone
    // would be caught.
    set ("driveKnob", -7.0f);
    set ("lpKnob", 5000.0f);
    juce::MemoryBlock good;
    processor.getStateInformation (good);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    juce::ValueTree otherRoot ("SomethingElse");
    otherRoot.appendChild (paramChild ("driveKnob", -20.0), nullptr);

    std::vector<Case> cases;
    // A reader that called itself for each level would use up the stack on such trees, so the
    // depth has to be checked on the way down.
    cases.push_back ({ "nested 50,000 deep (250 KB)", deepNesting (50000) });
    cases.push_back ({ "nested 10,000 deep, under the size limit", deepNesting (10000) });
    // The count is far beyond what the remaining bytes could hold, so it must not be used to
    // reserve memory or to run a loop before it is compared with them.
    cases.push_back ({ "23 bytes claiming 0x50000000 children",
                       ChunkBytes().text ("Morvane").count (0).count (0x50000000).raw ({ 'P', 'A', 'R', 'A', 'M', 0, 0, 0, 0, 0 }).bytes() });
    cases.push_back ({ "claiming 0x7fffffff root properties", ChunkBytes().text ("Morvane").count (0x7fffffff).bytes() });
    cases.push_back ({ "a negative child count", ChunkBytes().text ("Morvane").count (0).count (-3).bytes() });
    // An int fits in four bytes, so a length of nine has to be refused before the bytes are copied
    // into one.
    cases.push_back ({ "a compressed int of nine bytes", ChunkBytes().text ("Morvane").raw ({ 9, 1, 2, 3, 4, 5, 6, 7, 8, 9 }).bytes() });
    // Claims 100 << 20, that is 104,857,600 bytes, and provides three, so the claim has to be
    // compared with what is left before anything is allocated.
    cases.push_back ({ "a value claiming 100 MB of string",
                       ChunkBytes().text ("Morvane").count (1).text ("Current_Selected_Preset").count (100 << 20).raw ({ 5, 'a', 0 }).bytes() });
    cases.push_back ({ "a 1 MB property name",
                       ChunkBytes().text ("Morvane").count (1).text (juce::String::repeatedString ("n", 1 << 20)).count (1).raw ({ 2 }).count (0).bytes() });
    cases.push_back ({ "a 2 KB preset name",
                       ChunkBytes().text ("Morvane").count (1).property ("Current_Selected_Preset", juce::String::repeatedString ("p", 2048)).count (0).bytes() });
    cases.push_back ({ "a 2 KB parameter id",
                       ChunkBytes().text ("Morvane").count (0).count (1).param (juce::String::repeatedString ("d", 2048), 1.0).bytes() });
    // 0xc3 opens a two-byte character, but 0x28 is not a byte that can continue one.
    cases.push_back ({ "a preset name that is not UTF-8",
                       ChunkBytes().text ("Morvane").count (1).text ("Current_Selected_Preset").count (4).raw ({ 5, 0xc3, 0x28, 0 }).count (0).bytes() });
    cases.push_back ({ "a preset name with a zero inside",
                       ChunkBytes().text ("Morvane").count (1).text ("Current_Selected_Preset").count (4).raw ({ 5, 'a', 0, 'b', 0 }).count (0).bytes() });
    cases.push_back ({ "a tree of another root type", chunkOf (otherRoot) });
    // Comparing just the first seven letters would accept this root, so the whole name has to
    // match.
    cases.push_back ({ "a root type that merely starts with Morvane", ChunkBytes().text ("MorvaneX").count (0).count (0).bytes() });
    // The double itself takes eight bytes. Going by the kind of value would read beyond the two
    // claimed, and going by the claim would leave the rest to be read as the next item.
    cases.push_back ({ "a double value claiming two bytes",
                       ChunkBytes().text ("Morvane").count (0).count (1).text ("PARAM").count (2).property ("id", "driveKnob")
                           .text ("value").count (2).raw ({ 4, 0, 0, 0, 0, 0, 0, 0, 0 }).count (0).bytes() });
    // The counterpart of the deepest chunk accepted in the test above: one level more, maxDepth +
    // 1 in all, and it is refused.
    cases.push_back ({ "a tree nested one level deeper than the limit", deepNesting (StateChunkReader::maxDepth - 1) });
    // Children of an unknown type are left out of the state but still read through, so the limits
    // hold for them too.
    cases.push_back ({ "a skipped child holding a 2 KB string",
                       ChunkBytes().text ("Morvane").count (0).count (1).text ("LATER").count (1)
                           .property ("note", juce::String::repeatedString ("n", 2048)).count (0).bytes() });
    cases.push_back ({ "a skipped value cut short",
                       ChunkBytes().text ("Morvane").count (0).count (1).text ("LATER").count (1)
                           .text ("blob").count (100).raw ({ 8, 1, 2, 3 }).bytes() });
    cases.push_back ({ "a child with an empty type", ChunkBytes().text ("Morvane").count (0).count (1).raw ({ 0 }).count (0).count (0).bytes() });
    cases.push_back ({ "a property with an empty name",
                       ChunkBytes().text ("Morvane").count (1).raw ({ 0 }).count (1).raw ({ 2 }).count (0).bytes() });
    cases.push_back ({ "a type name without its terminator", ChunkBytes().raw ({ 'M', 'o', 'r', 'v', 'a', 'n', 'e' }).bytes() });
    // Sizes grow with the seed, from 38 to 741 bytes for the purely random chunks and from 27 to
    // 236 for those that begin with a valid root type and so get past the first check.
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        cases.push_back ({ "random bytes", randomBytes (1 + seed * 37, seed, false) });
        cases.push_back ({ "random bytes after the root type", randomBytes (16 + seed * 11, seed, true) });
    }

    // Cut short at every point, the empty chunk included.
    for (size_t length = 0; length < good.getSize(); ++length)
        cases.push_back ({ "the good chunk cut short", juce::MemoryBlock (good.getData(), length) });

    const auto before = allValues();
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        ids.add (static_cast<juce::RangedAudioParameter*> (p)->getParameterID());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + ", " + juce::String (static_cast<int> (c.bytes.getSize())) + " bytes");

        // The checker itself refuses it, and says why.
        StateChunkReader reader (ids);
        EXPECT_FALSE (reader.read (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_TRUE (reader.getError().isNotEmpty());

        // The processor gets the same bytes even though the reader refused them, which shows that
        // it acts on the refusal. As all cases share this processor, a change made by one would
        // also fail those after it.
        restore (c.bytes);
        EXPECT_EQ (allValues(), before);

        juce::MemoryBlock after;
        processor.getStateInformation (after);
        // The saved bytes cover the tree as well, including properties that belong to no parameter
        // and that allValues() cannot see.
        EXPECT_EQ (after, good);
    }

    // The good chunk itself is still taken.
    set ("driveKnob", -30.0f);
    // Drive was moved to -30 first, so its return to -7 shows that the refusals before did not
    // stop a valid chunk from being taken.
    restore (good);
    EXPECT_EQ (value ("driveKnob"), -7.0f);
}

TEST_F (StateChunk, NonFiniteValuesKeepTheirParameterAndTheRestIsInstalled)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Away from the defaults, so a parameter that keeps its value can be told from one that was
    // reset.
    set ("lpKnob", 6000.0f);
    set ("hpKnob", 300.0f);
    set ("driveKnob", -20.0f);

    juce::ValueTree tree ("Morvane");
    tree.appendChild (paramChild ("lpKnob", nan), nullptr);
    tree.appendChild (paramChild ("hpKnob", inf), nullptr);
    // Minus infinity is skipped and not clamped to the bottom of the range, so drive stays at -20.
    // The two values of 1e300 in size are finite doubles and do get clamped, to the range ends 12
    // and -12.
    tree.appendChild (paramChild ("driveKnob", -inf), nullptr);
    tree.appendChild (paramChild ("outputKnob", 12.0), nullptr);
    tree.appendChild (paramChild ("drymixKnob", 1e300), nullptr);  // finite, but beyond float
    tree.appendChild (paramChild ("intrimKnob", -1e300), nullptr);
    restore (chunkOf (tree));

    EXPECT_EQ (value ("lpKnob"), 6000.0f);
    EXPECT_EQ (value ("hpKnob"), 300.0f);
    EXPECT_EQ (value ("driveKnob"), -20.0f);
    EXPECT_EQ (value ("outputKnob"), 12.0f);
    EXPECT_EQ (value ("drymixKnob"), 12.0f);
    EXPECT_EQ (value ("intrimKnob"), -12.0f);

    // What is saved afterwards holds no non-finite value either.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto saved = juce::ValueTree::readFromData (block.getData(), block.getSize());
    // Covers all parameters in the chunk, those whose values were refused included, since a NaN
    // left in the tree would be saved although the parameter itself had kept its number.
    for (const auto& child : saved)
        EXPECT_TRUE (std::isfinite (static_cast<double> (child["value"]))) << child["id"].toString();
}

TEST_F (StateChunk, GoodChunksRoundTripByteForByteWithOrWithoutPresetProperties)
{
    set ("driveKnob", -12.25f);
    set ("boostButton", 1.0f);
    processor.getValueTreeState().copyState();  // values into the tree, as the framework's timer does

    // copyState() returns a separate copy, so the properties set here reach the processor through
    // the restored chunk and not directly.
    auto withProperties = processor.getValueTreeState().copyState();
    // The accented letters take two bytes each in UTF-8, so the name also checks that text outside
    // ASCII is accepted and written back unchanged.
    withProperties.setProperty ("Current_Selected_Preset", juce::String::fromUTF8 ("Crunch \xc3\xa9t\xc3\xa9"), nullptr);
    withProperties.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    // The tree without the added properties goes first, because once the other is restored they
    // belong to the processor's state.
    for (const auto& tree : { processor.getValueTreeState().copyState(), withProperties })
    {
        const auto chunk = chunkOf (tree);
        restore (chunk);

        juce::MemoryBlock again;
        processor.getStateInformation (again);
        EXPECT_EQ (again, chunk);
    }

    // An empty root (no parameters, no properties) is a valid, if idle, chunk.
    const auto before = allValues();
    // Naming no parameter leaves each of them as it is, just as in a chunk that names two; an
    // empty tree does not mean a reset.
    restore (chunkOf (juce::ValueTree ("Morvane")));
    EXPECT_EQ (allValues(), before);
}
