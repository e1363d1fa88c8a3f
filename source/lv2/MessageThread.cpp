// The framework's plug-in message thread speaks to the X window system.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

namespace ostrel::lv2
{
// Defined only here, so users of the header don't pull in the framework's Linux message thread.
struct MessageThread::Shared
{
    // Reference-counted across the process: the first holder creates the thread object and the
    // last one to go deletes it.
    juce::SharedResourcePointer<juce::detail::MessageThread> thread;
};

MessageThread::MessageThread() : shared (std::make_unique<Shared>()) {}
// Defaulted where Shared is complete, as unique_ptr needs the whole type to delete it.
MessageThread::~MessageThread() = default;

struct HostDrivenMessageLoop::Shared
{
    juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> loop;
};

HostDrivenMessageLoop::HostDrivenMessageLoop() : shared (std::make_unique<Shared>()) {}
HostDrivenMessageLoop::~HostDrivenMessageLoop() = default;

void HostDrivenMessageLoop::dispatchPending()
{
    shared->loop->processPendingEvents();
}

bool holdsMessageThreadLock()
{
    // Asking must not create a message manager; with none there, the answer is false.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager();
}

std::optional<juce::MessageManagerLock> lockMessageThread()
{
    if (holdsMessageThreadLock())
        return std::nullopt;

    // Built in place because the lock can't be copied or moved.
    return std::optional<juce::MessageManagerLock> { std::in_place };
}
} // namespace ostrel::lv2
