/*
 * Runs one probe from options to verdict: open the client, wait for the ports, connect them, play
 * and record, close, then judge the recording. A step that fails before the recording is complete
 * ends the run with code 2, which leaves code 1 for a signal that was recorded in full and judged
 * wrong.
 */
#include "JackProbeClient.h"
#include "LevelReport.h"
#include "ProbeOptions.h"

#include <iostream>

// Exit codes: 0 the signal came back as wanted, 1 it did not, 2 the probe
// could not run (bad options, no server, missing ports).
int main (int argc, char** argv)
{
    ProbeOptions options;

    if (const auto error = options.parse (argc, argv); ! error.empty())
    {
        std::cerr << "ostrel-jack-probe: " << error << "\n" << ProbeOptions::usage();
        return 2;
    }

    JackProbeClient probe;
    // parse has made sure that both port lists have the same non-zero length, so one count serves
    // for sending and receiving.
    const auto numChannels = (int) options.sendTo.size();

    if (const auto error = probe.open (options.clientName, numChannels, options.seconds); ! error.empty())
    {
        std::cerr << "ostrel-jack-probe: " << error << "\n";
        return 2;
    }

    auto allPorts = options.sendTo;
    allPorts.insert (allPorts.end(), options.receiveFrom.begin(), options.receiveFrom.end());

    if (! probe.waitForPorts (allPorts, options.waitSeconds))
    {
        std::cerr << "ostrel-jack-probe: the ports did not appear within " << options.waitSeconds << " s\n";
        return 2;
    }

    if (const auto error = probe.connect (options.sendTo, options.receiveFrom, options.waitSeconds); ! error.empty())
    {
        std::cerr << "ostrel-jack-probe: " << error << "\n";
        return 2;
    }

    probe.start();
    // The time limit grows with the recording: the default 4 s allows 17 s.
    const auto recorded = probe.waitUntilRecorded (options.seconds * 3.0 + 5.0);
    // Closing before the result is checked covers both outcomes; the tone and the recording are
    // read from the probe afterwards.
    probe.close();

    if (! recorded)
    {
        std::cerr << "ostrel-jack-probe: the JACK graph stopped running before the recording was complete\n";
        return 2;
    }

    std::cout << "probe: " << probe.getSampleRate() << " Hz, " << options.seconds << " s, " << numChannels
              << " channel(s), tone steps of " << SteppedTone::levelStepDb << " dB every "
              << SteppedTone::segmentSeconds << " s\n";

    const auto isGood = LevelReport (probe.getTone(), probe.getRecording())
                            .judge (std::cout, options.minReductionDb, options.maxReductionDb);
    std::cout << "probe: " << (isGood ? "PASS" : "FAIL") << "\n";
    return isGood ? 0 : 1;
}
