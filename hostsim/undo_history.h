// The host's undo history, as far as it concerns layers' streams.
//
// The host keeps one linear history (Edit > Undo takes back the newest entry). A script's
// changes between app.beginUndoGroup() and app.endUndoGroup() are one entry; nested groups
// count as the outermost one, whose name is the entry's
// (ae-scripting.docsforadobe.dev/general/application/#appbeginundogroup). Each change made
// outside a group is an entry of its own: the guide's example renames a layer three times
// and undoes the names one by one. The SDK guide says nothing of AEGP calls made outside
// an undo group; hostsim treats each as one entry, like a script's. The history holds the
// newest 32 entries, the host's default "Levels of Undo" (Preferences > General).
//
// Each entry keeps, for every stream it changed, the stream as it was before the entry's
// first change to it, so undo puts back only what that entry changed: undoing a tool never
// takes off keys written after it. Layers added or deleted are not in the history.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hostsim {

enum class StreamId;
struct Stream;

class UndoHistory {
  public:
    struct Entry {
        std::string name;
        std::map<std::pair<int, StreamId>, Stream> before;  // by layer id and stream
    };

    static constexpr size_t kLevels = 32;

    // Nested groups join the outermost one.
    void beginGroup(const std::string& name);
    void endGroup();
    bool inGroup() const { return depth_ > 0; }

    // Called before a change to a layer's stream (`current` is the stream as it still is):
    // inside a group the group keeps the stream's first state; outside, the change becomes
    // an entry named `action`.
    void willChange(int layerId, StreamId stream, const Stream& current, const char* action);

    // Takes the newest entry off the history (closing an open group first); false when the
    // history is empty.
    bool takeNewest(Entry& out);

    std::vector<std::string> names() const;  // oldest first
    size_t size() const { return entries_.size(); }

  private:
    void trim();

    std::deque<Entry> entries_;
    int depth_ = 0;
};

}  // namespace hostsim
