/*
 * Runs a probe that plays a tone into the JACK graph and records what comes back. The calls go
 * open, optionally waitForPorts, then connect, start, waitUntilRecorded and close. JACK calls
 * process on its own thread from activation on; it shares the tone and buffers set up by open, and
 * two atomics, playing and framesRecorded, carry the start signal and the progress. The recording
 * outlives close, so it can be read afterwards.
 */
#include "JackProbeClient.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace
{
// Polls a condition every 50 ms until it holds or the time is up.
template <typename Condition>
bool waitFor (Condition&& condition, double timeoutSeconds)
{
    // A steady clock keeps the timeout right when the system time is changed. The condition is
    // tested before the deadline, so it runs at least once even with a timeout of zero.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return true;
}
} // namespace

JackProbeClient::~JackProbeClient()
{
    // The callback uses the members, so it has to be stopped before they are destroyed.
    close();
}

std::string JackProbeClient::open (const std::string& name, int numChannels, double seconds)
{
    jack_status_t status {};
    client = jack_client_open (name.c_str(), JackNoStartServer, &status);

    if (client == nullptr)
        return "cannot reach the JACK server (status " + std::to_string ((int) status) + ")";

    sampleRate = (double) jack_get_sample_rate (client);
    tone = std::make_unique<SteppedTone> (sampleRate);
    // All memory is taken here because process must not allocate. Ten seconds at 48000 Hz make
    // 480000 samples per channel. At least one channel is needed, since process and
    // waitUntilRecorded read the first buffer's size.
    recording.assign ((size_t) numChannels, std::vector<float> ((size_t) (seconds * sampleRate), 0.0f));

    if (auto error = registerPorts (numChannels); ! error.empty())
        return error;

    // The callback must be set before activation, and everything it touches must be ready by then.
    // On an error the client stays open until close or the destructor.
    jack_set_process_callback (client, processCallback, this);

    if (jack_activate (client) != 0)
        return "cannot activate the JACK client";

    return {};
}

std::string JackProbeClient::registerPorts (int numChannels)
{
    for (int ch = 1; ch <= numChannels; ++ch)
    {
        const auto suffix = std::to_string (ch);
        outputs.push_back (jack_port_register (client, ("out_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        inputs.push_back (jack_port_register (client, ("in_" + suffix).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

        // Both ports are stored before the check, so outputs and inputs keep equal lengths even on
        // failure.
        if (outputs.back() == nullptr || inputs.back() == nullptr)
            return "cannot register the probe's ports";
    }

    return {};
}

bool JackProbeClient::waitForPorts (const std::vector<std::string>& portNames, double timeoutSeconds) const
{
    return waitFor ([&]
    {
        for (const auto& name : portNames)
            if (jack_port_by_name (client, name.c_str()) == nullptr)
                return false;

        return true;
    }, timeoutSeconds);
}

// A client's ports exist before the client is activated, and JACK refuses to
// connect an inactive client's ports, so each connection is retried until the
// wait is over.
std::string JackProbeClient::connect (const std::vector<std::string>& sendTo, const std::vector<std::string>& receiveFrom,
                                      double timeoutSeconds)
{
    // The timeout counts for each connection: two channels make four, so 5 s can grow to about 20
    // s. A connection that already exists counts as success. receiveFrom must be at least as long
    // as sendTo, and sendTo no longer than the number of channels.
    const auto connectPorts = [&] (const char* source, const char* destination)
    {
        return waitFor ([&]
        {
            const auto result = jack_connect (client, source, destination);
            return result == 0 || result == EEXIST;
        }, timeoutSeconds);
    };

    for (size_t ch = 0; ch < sendTo.size(); ++ch)
    {
        if (! connectPorts (jack_port_name (outputs[ch]), sendTo[ch].c_str()))
            return "cannot connect to " + sendTo[ch];

        if (! connectPorts (receiveFrom[ch].c_str(), jack_port_name (inputs[ch])))
            return "cannot connect from " + receiveFrom[ch];
    }

    return {};
}

bool JackProbeClient::waitUntilRecorded (double timeoutSeconds) const
{
    const auto wanted = (std::int64_t) recording.front().size();
    return waitFor ([&] { return framesRecorded.load() >= wanted; }, timeoutSeconds);
}

void JackProbeClient::close()
{
    if (client == nullptr)
        return;

    // Deactivating first ends the process calls before the client goes away; the null pointer
    // makes a second close harmless.
    jack_deactivate (client);
    jack_client_close (client);
    client = nullptr;
}

int JackProbeClient::processCallback (jack_nframes_t numFrames, void* self)
{
    static_cast<JackProbeClient*> (self)->process (numFrames);
    return 0;
}

void JackProbeClient::process (jack_nframes_t numFrames) noexcept
{
    const auto capacity = (std::int64_t) recording.front().size();
    const auto start = framesRecorded.load();
    const auto isRunning = playing.load() && start < capacity;

    for (size_t ch = 0; ch < outputs.size(); ++ch)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (outputs[ch], numFrames));
        const auto* in = static_cast<const float*> (jack_port_get_buffer (inputs[ch], numFrames));

        for (jack_nframes_t i = 0; i < numFrames; ++i)
        {
            const auto frame = start + (std::int64_t) i;
            const auto isInside = isRunning && frame < capacity;
            // Silence is written outside the run because JACK does not promise a cleared output
            // buffer. With 1000 frames of capacity and blocks of 256, the last block plays and
            // records 232 frames and sends 24 zeros.
            out[i] = isInside ? tone->sampleAt (frame) : 0.0f;

            if (isInside)
                recording[ch][(size_t) frame] = in[i];
        }
    }

    // The count is stored only after the samples, so a waiter that sees the full count also sees
    // the whole recording.
    if (isRunning)
        framesRecorded.store (std::min (capacity, start + (std::int64_t) numFrames));
}
