/*
 * Turns the command line into a filled ProbeOptions or an error text. parse walks the arguments in
 * pairs of flag and value, reads each value both as text and as a number, and lets the flag decide
 * which form is used. The checks on the finished set of options run only after the whole line has
 * been read. Nothing is printed here; the caller shows the error and the usage text.
 */
#include "ProbeOptions.h"

#include <cstdlib>
#include <sstream>

namespace
{
// Empty pieces are dropped, so "a,,b," gives a and b, and a text of commas alone gives an empty
// list.
std::vector<std::string> splitPortList (const std::string& text)
{
    std::vector<std::string> ports;
    std::stringstream stream (text);

    for (std::string port; std::getline (stream, port, ',');)
        if (! port.empty())
            ports.push_back (port);

    return ports;
}

// Succeeds only when strtod used up the whole text: "4.5" passes, while "4s" stops at the s and
// fails.
bool parseNumber (const std::string& text, double& result)
{
    char* end = nullptr;
    result = std::strtod (text.c_str(), &end);
    return ! text.empty() && end != nullptr && *end == '\0';
}
} // namespace

const char* ProbeOptions::usage()
{
    return "usage: ostrel-jack-probe --send PORT[,PORT] --receive PORT[,PORT]\n"
           "                         [--name CLIENT] [--seconds S] [--wait S]\n"
           "                         [--min-reduction DB] [--max-reduction DB]\n"
           "Plays a 1 kHz tone stepping by 24 dB every 0.5 s into the --send ports,\n"
           "records the --receive ports and checks that the output is finite, not\n"
           "silent, and that the loud/quiet gap shrank by the given range of dB.\n";
}

std::string ProbeOptions::parse (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];

        if (i + 1 >= argc)
            return "missing value after " + flag;

        const std::string value = argv[++i];
        double number = 0.0;
        const auto isNumber = parseNumber (value, number);

        // A numeric flag whose value is not a number matches no branch and ends in the bad option
        // error. A repeated flag replaces the earlier value.
        if (flag == "--send")                            sendTo = splitPortList (value);
        else if (flag == "--receive")                    receiveFrom = splitPortList (value);
        else if (flag == "--name")                       clientName = value;
        else if (flag == "--seconds" && isNumber)        seconds = number;
        else if (flag == "--wait" && isNumber)           waitSeconds = number;
        else if (flag == "--min-reduction" && isNumber)  minReductionDb = (float) number;
        else if (flag == "--max-reduction" && isNumber)  maxReductionDb = (float) number;
        else
            return "bad option " + flag + " " + value;
    }

    if (sendTo.empty() || sendTo.size() != receiveFrom.size())
        return "give as many --send ports as --receive ports";

    if (seconds < 4 * 0.5)
        return "--seconds must cover at least four level steps (2 s)";

    return {};
}
