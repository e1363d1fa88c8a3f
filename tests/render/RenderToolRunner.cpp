/*
 * Runs the program under test in a child process, its output sent to two files, and collects the
 * exit code and what was printed.
 */
#include "RenderToolRunner.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::render::test
{
namespace
{
std::string& toolPath()
{
    static std::string path;
    return path;
}

// The pointers lead into toolPath() and the caller's strings, so both must stay unchanged until
// exec; execv needs the closing null.
std::vector<char*> argumentVector (const std::vector<std::string>& arguments)
{
    std::vector<char*> argv { toolPath().data() };

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);
    return argv;
}

// Only async-signal-safe calls between fork and exec: the test process has threads.
[[noreturn]] void execInChild (char* const* argv, const char* outPath, const char* errPath)
{
    dup2 (open (outPath, O_WRONLY), STDOUT_FILENO);
    dup2 (open (errPath, O_WRONLY), STDERR_FILENO);
    execv (argv[0], argv);
    // Reached only if execv fails; _exit skips the exit handlers that the fork copied from the
    // parent.
    _exit (127);
}
} // namespace

void setRenderToolPath (const std::string& path)
{
    toolPath() = path;
}

ToolRun runRenderTool (const std::vector<std::string>& arguments)
{
    // Files rather than pipes: nothing can block however much the program prints.
    const juce::TemporaryFile out, err;
    // The child opens without O_CREAT, so the files must exist.
    out.getFile().create();
    err.getFile().create();
    const auto outPath = out.getFile().getFullPathName().toStdString();
    const auto errPath = err.getFile().getFullPathName().toStdString();
    // Built before the fork, because the child may not allocate memory.
    const auto argv = argumentVector (arguments);

    ToolRun run;
    const auto child = fork();

    if (child == 0)
        execInChild (argv.data(), outPath.c_str(), errPath.c_str());

    int status = 0;

    // A failed fork or a child killed by a signal leaves exitCode at -1.
    if (child > 0 && waitpid (child, &status, 0) == child && WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);

    run.standardOutput = out.getFile().loadFileAsString().toStdString();
    run.standardError = err.getFile().loadFileAsString().toStdString();
    return run;
}
} // namespace ostrel::render::test
