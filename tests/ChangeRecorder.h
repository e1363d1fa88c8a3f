/*
 * Subscribes to a processor for its own lifetime and logs parameter changes and display updates in
 * arrival order, so a test can act, compare the lists and clear them.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Listens to a processor as a host would and records what it is told. */
class ChangeRecorder : public juce::AudioProcessorListener
{
public:
    // Held by reference: the processor must outlive the recorder, whose destructor unsubscribes
    // from it.
    explicit ChangeRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ChangeRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // A parameter without an ID fails the cast and is left out.
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            changedParameters.push_back (withId->paramID);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        displayUpdates.push_back (details);
    }

    void clear()
    {
        changedParameters.clear();
        displayUpdates.clear();
    }

    std::vector<juce::String> changedParameters; // ids, in the order announced
    std::vector<ChangeDetails> displayUpdates;

private:
    juce::AudioProcessor& processor;
};
