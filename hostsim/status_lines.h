// What hostsim's terminal says while the plug-in runs: one line a person reads per event
// (services, each phone's pairing, registration, stream and departure, cameras, recording,
// the web tools' failures), made from the plug-in's diagnostic lines. Everything else the
// plug-in writes (socket numbers, parsed queries, pending registers) stays in its log.
//
// Runs on whichever thread writes the plug-in's diagnostic line; the caller serialises.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hostsim {

class StatusLines {
  public:
    // The terminal's line for a diagnostic line, or nothing when a person need not see it.
    std::optional<std::string> translate(std::string_view line);

  private:
    struct Phone {
        std::string name, camera;
    };
    std::string describe(const std::string& address) const;

    std::map<std::string, Phone> phones_;               // by address, as they made themselves known
    std::map<std::string, std::string> streamAddress_;  // socket number -> address, while streaming
};

}  // namespace hostsim
