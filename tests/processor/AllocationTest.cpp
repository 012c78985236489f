// processBlock allocates nothing outside the block that loads a model.
// This executable replaces the global allocation functions to count calls.
#include "ProcessorFixture.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<int> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using Allocations = ProcessorFixture;

TEST_F (Allocations, NoneInProcessBlockOnceTheModelIsLoaded)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        OfflineHost host (channels);
        host.prepare (48000.0);

        auto signal = testSignal (channels, 512, 48000.0);
        host.process (signal); // loads the model: allowed to allocate

        const std::pair<const char*, float> changes[] = {
            { "driveKnob", -6.0f }, { "hpKnob", 400.0f }, { "lpKnob", 5000.0f }, { "drymixKnob", 0.0f },
            { "outputKnob", 3.0f }, { "intrimKnob", 2.0f }, { "outtrimKnob", -4.0f },
        };

        for (int block = 0; block < 40; ++block)
        {
            auto input = testSignal (channels, block % 2 == 0 ? 512 : 173, 48000.0, static_cast<unsigned> (block));
            const auto& change = changes[static_cast<size_t> (block) % std::size (changes)];
            set (host, change.first, change.second);

            allocations = 0;
            counting = true;
            host.process (input);
            counting = false;
            ASSERT_EQ (allocations.load(), 0) << "block " << block;
        }
    }
}

// The paths that only damaged input or large blocks take: non-finite samples
// silenced, an overflowing chain reset, the fade split into steps, and the
// countdown the editor stores counted down.
TEST_F (Allocations, NoneForNonFiniteInputOrInTheFadeOfLargeBlocks)
{
    OfflineHost host (2);
    set (host, "intrimKnob", 12.0f);
    set (host, "driveKnob", 0.0f);
    host.prepare (48000.0);
    auto& processor = processorOf (host);

    auto first = testSignal (2, 4096, 48000.0);
    host.process (first); // loads the model and prepares for 4096 samples

    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float damaged[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.4e38f };
    const int sizes[] = { 4096, 1500, 511, 1024 };

    for (int block = 0; block < 24; ++block)
    {
        auto input = testSignal (2, sizes[block % 4], 48000.0, static_cast<unsigned> (block));
        input.setSample (block % 2, (block * 37) % input.getNumSamples(), damaged[(block / 2) % 4]);
        if (block % 8 == 4)
            processor.fadeCountdown = 60; // what the editor stores

        allocations = 0;
        counting = true;
        host.process (input);
        counting = false;
        ASSERT_EQ (allocations.load(), 0) << "block " << block;
    }
}

// A switch that finds its model file gone (another instance ended) takes the
// shipped model and leaves putting the file back to the message thread: it
// allocates no more than a switch that finds the file intact.
TEST_F (Allocations, AMissingModelFileCostsTheSwitchNothingMore)
{
    OfflineHost host (2);
    host.prepare (48000.0);
    auto& processor = processorOf (host);
    auto first = testSignal (2, 512, 48000.0);
    host.process (first);

    auto switchAllocations = [&] (bool boost, bool deleteFiles) {
        set (host, "boostButton", boost ? 1.0f : 0.0f);
        if (deleteFiles)
            for (const auto& file : processor.getModelFiles())
                file.deleteFile();
        auto input = testSignal (2, 512, 48000.0);
        allocations = 0;
        counting = true;
        host.process (input);
        counting = false;
        EXPECT_TRUE (processor.isModelLoaded());
        return allocations.load();
    };

    const int intact = switchAllocations (true, false);
    EXPECT_LE (switchAllocations (false, true), intact);
    EXPECT_LE (switchAllocations (true, true), intact);
}
