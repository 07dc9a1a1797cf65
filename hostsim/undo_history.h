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
// A group's entry keeps, for every stream it changed, the stream as it was before its first
// change to it; an entry of one call outside a group keeps just what that call did to one
// key or value (a take writes thousands, and copying the stream each time would make a pass
// cost what the take's length does). Either way undo puts back only what its entry changed:
// undoing a tool never takes off keys written after it. Layers added or deleted are not in
// the history.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stream.h"

namespace hostsim {

// One call's change to one stream, as much as takes it back.
struct StreamEdit {
    enum class Kind { StaticValue, KeyInserted, KeyRemoved, KeyEdited };
    Kind kind = Kind::StaticValue;
    int layerId = 0;
    StreamId stream = StreamId::Position;
    Vec3 value{};  // StaticValue: the value before
    Keyframe key;  // KeyInserted: the new key's time; KeyRemoved, KeyEdited: the key before
};

class UndoHistory {
  public:
    struct Entry {
        std::string name;
        std::map<std::pair<int, StreamId>, Stream> before;  // by layer id and stream
        std::vector<StreamEdit> edits;                      // taken back newest first
    };

    static constexpr size_t kLevels = 32;

    // Nested groups join the outermost one.
    void beginGroup(const std::string& name);
    void endGroup();
    bool inGroup() const { return depth_ > 0; }
    int depth() const { return depth_; }

    // Called before a change to a layer's stream (`current` is the stream as it still is):
    // inside a group the group keeps the stream's first state; outside, the change becomes
    // an entry named `action`.
    void willChange(int layerId, StreamId stream, const Stream& current, const char* action);
    // A call's change to one key or value: inside a group the stream's first state is kept as
    // above (`current`); outside, the change becomes an entry named `action` holding `edit`.
    void changed(const StreamEdit& edit, const Stream& current, const char* action);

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
