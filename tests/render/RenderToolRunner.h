#pragma once

#include <string>
#include <vector>

namespace ostrel::render::test
{
/** What one run of the ostrel-render program left behind. */
struct ToolRun
{
    int exitCode = -1;
    std::string standardOutput, standardError;
};

/** The program under test, given to the test executable on its command line. */
void setRenderToolPath (const std::string& path);

/** Runs ostrel-render with these arguments, without a shell, and waits for it. */
ToolRun runRenderTool (const std::vector<std::string>& arguments);
} // namespace ostrel::render::test
