#pragma once

#include <string>
#include <vector>

/** What the probe is told on its command line. */
struct ProbeOptions
{
    std::string clientName = "ostrel_probe";
    std::vector<std::string> sendTo;        // input ports of the client under test
    std::vector<std::string> receiveFrom;   // its output ports, same count
    double seconds = 4.0;
    double waitSeconds = 15.0;              // for the ports under test to appear
    float minReductionDb = 0.0f;            // how much the loud/quiet gap must shrink
    float maxReductionDb = 48.0f;

    /** Fills the options from argv; returns an error text, empty when fine. */
    std::string parse (int argc, char** argv);
    static const char* usage();
};
