#pragma once

#include <gtest/gtest.h>

/** Prepares Xlib the way a host application must before it loads plug-ins
    that open their own display connections on their own threads: thread
    support switched on before any other Xlib call, and an error handler that
    reports X errors instead of letting Xlib end the process.

    The framework installs such a handler only inside its own applications,
    and a plain test program is not one. Without it, the first window made on
    an X server with no window manager ends the process: the framework sets
    window-manager properties whose atoms do not exist there yet. */
class X11HostEnvironment : public testing::Environment
{
public:
    void SetUp() override;
};
