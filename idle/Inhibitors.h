#pragma once
// The inhibitions applications take through org.freedesktop.ScreenSaver's
// Inhibit (a video playing, a presentation): each with its cookie and the
// bus name of the caller, which alone may end it and whose leaving the bus
// ends all of its own. No bus in it: ScreenSaverService.cpp feeds it.
#include <cstdint>
#include <string>
#include <vector>

namespace sparks::idle {

class Inhibitors {
public:
    struct Inhibitor {
        std::uint32_t cookie;
        std::string owner;  // the caller's unique bus name (":1.42")
        std::string application;
        std::string reason;
    };

    // A new inhibition; its cookie, never 0 and never one still held.
    std::uint32_t add(std::string owner, std::string application, std::string reason);
    // Ends the owner's inhibition `cookie`; false when the owner holds no such one.
    bool remove(std::uint32_t cookie, const std::string& owner);
    // Ends all of the owner's (it left the bus); how many there were.
    std::size_t removeOwner(const std::string& owner);
    bool holds(const std::string& owner) const;

    bool empty() const { return held_.empty(); }
    const std::vector<Inhibitor>& held() const { return held_; }
    // Who holds idle off, for the status echo: `mpv ("Playing video"), firefox ("audio-playing")`.
    std::string describe() const;

private:
    std::vector<Inhibitor> held_;
    std::uint32_t last_ = 0;
};

}  // namespace sparks::idle
