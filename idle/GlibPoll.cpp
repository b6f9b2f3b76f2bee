/*
 * Runs a GLib main context inside a poll loop that belongs to the caller. prepare asks the context
 * for its descriptors and its wait, the caller polls, and dispatch hands the results back and runs
 * what became ready. Both work on priority_ and polled_, so a dispatch has to follow the prepare
 * that added its entries, in the same order.
 */
#include "idle/GlibPoll.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace sparks::idle {

void GlibPoll::prepare(std::vector<pollfd>& fds, int& timeoutMs) {
    g_main_context_prepare(context_, &priority_);
    int wait = -1;
    polled_.resize(8);
    for (;;) {
        // The query returns the number needed even when the array is too small: 11 against 8 grows
        // it and asks again, 3 shrinks it.
        const int needed =
            g_main_context_query(context_, priority_, &wait, polled_.data(), static_cast<gint>(polled_.size()));
        if (needed <= static_cast<int>(polled_.size())) {
            polled_.resize(static_cast<std::size_t>(needed));
            break;
        }
        polled_.resize(static_cast<std::size_t>(needed));
    }
    for (const GPollFD& p : polled_) fds.push_back(pollfd{p.fd, static_cast<short>(p.events), 0});
    if (wait >= 0) timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
}

void GlibPoll::dispatch(const pollfd* fds, std::size_t count) {
    for (std::size_t i = 0; i < polled_.size() && i < count; ++i)
        polled_[i].revents = static_cast<gushort>(fds[i].revents);
    g_main_context_push_thread_default(context_);
    if (g_main_context_check(context_, priority_, polled_.data(), static_cast<gint>(polled_.size())))
        g_main_context_dispatch(context_);
    g_main_context_pop_thread_default(context_);
}

bool sessionHasBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
}

}  // namespace sparks::idle
