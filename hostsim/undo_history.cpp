#include "undo_history.h"


namespace hostsim {

void UndoHistory::beginGroup(const std::string& name) {
    if (depth_++ > 0) return;
    entries_.push_back(Entry{name, {}, {}});
    trim();
}

void UndoHistory::endGroup() {
    if (depth_ > 0) --depth_;
}

void UndoHistory::willChange(int layerId, StreamId stream, const Stream& current,
                             const char* action) {
    if (depth_ == 0) {
        entries_.push_back(Entry{action, {}, {}});
        trim();
    }
    // Only the first change in an entry counts: later ones start from what it did.
    entries_.back().before.try_emplace({layerId, stream}, current);
}

void UndoHistory::changed(const StreamEdit& edit, const Stream& current, const char* action) {
    if (depth_ > 0) {
        entries_.back().before.try_emplace({edit.layerId, edit.stream}, current);
        return;
    }
    entries_.push_back(Entry{action, {}, {edit}});
    trim();
}

bool UndoHistory::takeNewest(Entry& out) {
    depth_ = 0;
    if (entries_.empty()) return false;
    out = std::move(entries_.back());
    entries_.pop_back();
    return true;
}

std::vector<std::string> UndoHistory::names() const {
    std::vector<std::string> out;
    for (const Entry& entry : entries_) out.push_back(entry.name);
    return out;
}

// The oldest entries fall off, never the open group (it is the newest).
void UndoHistory::trim() {
    while (entries_.size() > kLevels) entries_.pop_front();
}

}  // namespace hostsim
