#include "processor/StateSnapshot.h"

StateSnapshot::StateSnapshot (juce::AudioProcessorValueTreeState& stateToFollow)
    : valueTreeState (stateToFollow)
{
    publish();
    valueTreeState.state.addListener (this);
}

StateSnapshot::~StateSnapshot()
{
    valueTreeState.state.removeListener (this);
}

void StateSnapshot::publish()
{
    auto copy = valueTreeState.state.createCopy();

    const std::lock_guard<std::mutex> lock (publishedLock);
    std::swap (published, copy);
    // The old copy is released outside the lock, when copy goes out of scope.
}

juce::ValueTree StateSnapshot::copyWithCurrentValues() const
{
    juce::ValueTree current;
    {
        const std::lock_guard<std::mutex> lock (publishedLock);
        current = published;
    }

    auto tree = current.createCopy();
    const juce::Identifier idProperty ("id"), valueProperty ("value");

    for (auto* parameter : valueTreeState.processor.getParameters())
    {
        const auto& id = static_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        auto child = tree.getChildWithProperty (idProperty, id);
        auto* raw = valueTreeState.getRawParameterValue (id);

        if (! child.isValid() || raw == nullptr)
            continue;

        // As the parameter state's own copy into its tree does: a stored value
        // that already reads back as the current one is kept as it is.
        const float value = raw->load();

        if (! child.hasProperty (valueProperty) || static_cast<float> (child[valueProperty]) != value)
            child.setProperty (valueProperty, value, nullptr);
    }

    return tree;
}
