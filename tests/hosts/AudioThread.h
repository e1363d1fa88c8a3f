#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>

/** Plays audio through a hosted plug-in on a thread of its own, block after
    block at about the pace of a host's audio callback, from construction
    until stop(), while a test does other things to the plug-in. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& plugin, int blockSize);
    ~AudioThread();

    /** Returns once at least this many more blocks have been processed. */
    void waitForBlocks (int count) const;
    void stop();

    bool everyOutputWasFinite() const { return allFinite.load(); }

private:
    void run();

    juce::AudioPluginInstance& plugin;
    const int blockSize;
    std::atomic<bool> keepRunning { true };
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> allFinite { true };
    std::thread thread;
};

/** Runs work on a thread other than the message thread, as a host's worker
    would, and keeps delivering messages meanwhile: the framework's VST3
    hosting locks the message thread for some calls. */
void runOffTheMessageThread (const std::function<void()>& work);
