// Cutting the tapped output into lines, the same for both builds' taps.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace lmv_platform {

// Appends `chunk` to `pending` and hands every complete line (without its line break, and
// without a carriage return before it) to `watcher`.
inline void deliverLines(std::string& pending, std::string_view chunk,
                         const std::function<void(std::string_view)>& watcher) {
    pending.append(chunk);
    size_t start = 0, end;
    while ((end = pending.find('\n', start)) != std::string::npos) {
        std::string_view line(pending.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        watcher(line);
        start = end + 1;
    }
    pending.erase(0, start);
}

}  // namespace lmv_platform
