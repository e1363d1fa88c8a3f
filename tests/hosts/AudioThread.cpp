/*
 * Feeds the same tone block to a plug-in again and again from a second thread; atomics carry the
 * stop request in and the block count and finiteness result out. The plug-in should be prepared
 * before construction, as playing starts at once, and must outlive the object. A separate helper
 * pumps messages while a worker runs.
 */
#include "AudioThread.h"

#include "HostedAudio.h"

#include <chrono>

// The thread member is declared last, so the atomics that run() reads are initialised before it
// starts.
AudioThread::AudioThread (juce::AudioPluginInstance& p, int size)
    : plugin (p), blockSize (size), thread ([this] { run(); })
{
}

AudioThread::~AudioThread()
{
    stop();
}

void AudioThread::waitForBlocks (int count) const
{
    const auto target = blocksDone.load() + count;

    while (blocksDone.load() < target && keepRunning.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

void AudioThread::stop()
{
    keepRunning = false;

    // After an explicit stop() the destructor comes here again, with nothing left to join.
    if (thread.joinable())
        thread.join();
}

void AudioThread::run()
{
    const auto numChannels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const auto source = hosted::multitone (numChannels, blockSize, plugin.getSampleRate(), 0.5f);
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    while (keepRunning.load())
    {
        block.makeCopyOf (source, true);
        plugin.processBlock (block, midi);

        if (! hosted::isFinite (block))
            allFinite = false;

        ++blocksDone;

        // Leaves the other threads room on a busy machine, as real time would.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void runOffTheMessageThread (const std::function<void()>& work)
{
    std::atomic<bool> done { false };
    std::thread worker ([&]
    {
        work();
        done = true;
    });

    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    worker.join();
}
