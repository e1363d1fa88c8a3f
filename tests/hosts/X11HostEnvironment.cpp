/*
 * Turns on Xlib threading, then installs a process-wide handler that prints an X error's text and
 * request code to stderr and returns.
 */
#include "X11HostEnvironment.h"

#include <X11/Xlib.h>

#include <iostream>

namespace
{
int reportError (Display* display, XErrorEvent* error)
{
    char text[256] {};
    XGetErrorText (display, error->error_code, text, (int) sizeof (text));
    std::cerr << "X error (ignored, as a host's handler would): " << text << ", request "
              << (int) error->request_code << "\n";
    return 0;
}
} // namespace

void X11HostEnvironment::SetUp()
{
    XInitThreads();
    XSetErrorHandler (reportError);
}
