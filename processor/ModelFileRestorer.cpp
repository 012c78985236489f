#include "processor/ModelFileRestorer.h"

ModelFileRestorer::ModelFileRestorer (std::function<void (size_t)> restore)
    : restoreFile (std::move (restore))
{
    // Often enough that a file is back long before anyone looks for it;
    // an idle tick is one atomic load.
    startTimer (250);
}

ModelFileRestorer::~ModelFileRestorer() { stopTimer(); }

void ModelFileRestorer::request (size_t index) noexcept
{
    jassert (index < maximumFiles);
    requested.fetch_or (std::uint32_t { 1 } << index, std::memory_order_relaxed);
}

void ModelFileRestorer::timerCallback()
{
    auto pending = requested.exchange (0, std::memory_order_relaxed);

    for (size_t index = 0; pending != 0; ++index, pending >>= 1)
        if ((pending & 1) != 0)
            restoreFile (index);
}
