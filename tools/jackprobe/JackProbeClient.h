#pragma once

#include "SteppedTone.h"

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

/** A JACK client with one output and one input port per channel: once
    started it plays the stepped tone on every output and records every input
    until its recording buffers are full. Functions returning a string return
    an error text, empty on success. */
class JackProbeClient
{
public:
    JackProbeClient() = default;
    ~JackProbeClient();

    std::string open (const std::string& name, int numChannels, double seconds);
    bool waitForPorts (const std::vector<std::string>& portNames, double timeoutSeconds) const;
    std::string connect (const std::vector<std::string>& sendTo, const std::vector<std::string>& receiveFrom,
                         double timeoutSeconds);
    void start() noexcept { playing.store (true); }
    bool waitUntilRecorded (double timeoutSeconds) const;
    void close();

    const SteppedTone& getTone() const noexcept { return *tone; }
    const std::vector<std::vector<float>>& getRecording() const noexcept { return recording; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    static int processCallback (jack_nframes_t numFrames, void* self);
    void process (jack_nframes_t numFrames) noexcept;
    std::string registerPorts (int numChannels);

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> outputs, inputs;
    double sampleRate = 0.0;
    std::unique_ptr<SteppedTone> tone;
    std::vector<std::vector<float>> recording;   // allocated before activation
    std::atomic<bool> playing { false };
    std::atomic<std::int64_t> framesRecorded { 0 };
};
