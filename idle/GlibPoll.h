#pragma once
// A GLib main context run from the watcher's own poll: its descriptors added
// to the loop's, its sources dispatched after the wait. GDBus delivers a
// connection's calls and signals through the context that was the thread's
// default when they were set up.
#include <gio/gio.h>
#include <poll.h>

#include <vector>

namespace sparks::idle {

class GlibPoll {
public:
    explicit GlibPoll(GMainContext* context) : context_(context) {}

    // Adds the context's descriptors to `fds`; may shorten `timeoutMs`.
    void prepare(std::vector<pollfd>& fds, int& timeoutMs);
    // After the wait, with the entries prepare added; runs what is ready, with
    // the context the thread's default meanwhile.
    void dispatch(const pollfd* fds, std::size_t count);

private:
    GMainContext* context_;
    gint priority_ = 0;
    std::vector<GPollFD> polled_;
};

// Whether the session names a bus: GLib would otherwise start one of its own
// (through X11), and a watcher must only join the session's.
bool sessionHasBus();

}  // namespace sparks::idle
