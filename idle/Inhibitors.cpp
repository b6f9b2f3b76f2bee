/*
 * Keeps the inhibitions in a plain list, in the order they were taken. An inhibition is ended by
 * cookie and owner together, while removeOwner and holds go by the owner alone.
 */
#include "idle/Inhibitors.h"

#include <algorithm>

namespace sparks::idle {

std::uint32_t Inhibitors::add(std::string owner, std::string application, std::string reason) {
    // Cookies count up and wrap past 0; one still held is skipped.
    const auto taken = [this](std::uint32_t cookie) {
        return std::any_of(held_.begin(), held_.end(), [cookie](const Inhibitor& i) { return i.cookie == cookie; });
    };
    // After 4294967295 the counter wraps to 0, which is passed over, and goes on to 1, passed over
    // too while it is held.
    do ++last_;
    while (last_ == 0 || taken(last_));
    held_.push_back({last_, std::move(owner), std::move(application), std::move(reason)});
    return last_;
}

bool Inhibitors::remove(std::uint32_t cookie, const std::string& owner) {
    // Another caller's cookie matches nothing here and leaves the list as it was.
    const auto found = std::find_if(held_.begin(), held_.end(),
                                    [&](const Inhibitor& i) { return i.cookie == cookie && i.owner == owner; });
    if (found == held_.end()) return false;
    held_.erase(found);
    return true;
}

std::size_t Inhibitors::removeOwner(const std::string& owner) {
    return std::erase_if(held_, [&](const Inhibitor& i) { return i.owner == owner; });
}

bool Inhibitors::holds(const std::string& owner) const {
    return std::any_of(held_.begin(), held_.end(), [&](const Inhibitor& i) { return i.owner == owner; });
}

std::string Inhibitors::describe() const {
    std::string text;
    for (const Inhibitor& i : held_) {
        if (!text.empty()) text += ", ";
        // An application that gave no name is shown by its bus name.
        text += i.application.empty() ? i.owner : i.application;
        if (!i.reason.empty()) text += " (\"" + i.reason + "\")";
    }
    return text;
}

}  // namespace sparks::idle
