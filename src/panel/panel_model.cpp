/*
 * Turns phone and pairing data into the texts, inks and enabled states that a panel shows, without
 * touching a window. The free functions keep no state: UTF-8 names go in, UTF-16 text comes out.
 * ForgetConfirm is the one part with memory: click arms it and then confirms, while lapse disarms
 * it after the time limit. Both must be given times from the same millisecond clock.
 */
#include "panel/panel_model.h"

#include <algorithm>
#include <cstdio>

#include "platform/utf.h"

namespace lmv_panel {

namespace {

std::u16string wide(const std::string& utf8) {
    return lmv_platform::utf8ToUtf16(utf8);
}

std::u16string joined(const std::vector<std::u16string>& parts) {
    std::u16string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? u", " : u"") + parts[i];
    return out;
}

}  // namespace

std::u16string headerText(const std::vector<ClientInfo>& phones) {
    if (phones.empty()) return u"No phone connected  \u00B7  Get the app";
    std::vector<std::u16string> names;
    for (const ClientInfo& p : phones)
        names.push_back(p.name[0] ? wide(p.name) : p.ip[0] ? wide(p.ip) : u"Phone");
    return u"\u25CF  Connected: " + joined(names);
}

std::u16string rowText(const ClientInfo& phone) {
    std::u16string marker = phone.allowed ? u"\u25C9 " : u"\u25CB ";
    std::u16string name = phone.name[0] ? wide(phone.name)
                          : phone.ip[0] ? wide(phone.ip)
                                        : u"Unknown phone";
    // The list's buffer holds 256 units, the terminator included.
    return (marker + name).substr(0, 255);
}

std::u16string codeText(const PairingFacts& facts) {
    if (!facts.running) return u"\u2014";
    std::u16string out;
    // Spaces go between the digits only, so "4207" becomes "4 2 0 7".
    for (size_t i = 0; i < facts.code.size(); ++i) {
        if (i) out += u' ';
        out += static_cast<char16_t>(static_cast<unsigned char>(facts.code[i]));
    }
    return out;
}

std::u16string statusText(const PairingFacts& facts) {
    // The order of these tests is the priority: a stopped server hides the other states, and a
    // pause hides a waiting phone.
    if (!facts.running) return u"Start the server to pair a phone.";
    if (facts.paused) return u"Pairing paused after too many wrong codes. Click New code.";
    if (facts.phoneWaiting && facts.streamClients == 0) return u"A phone is waiting for this code.";
    if (facts.pairedNames.empty()) return u"Type this code in the app once to pair a phone.";
    std::vector<std::u16string> names;
    for (const std::string& n : facts.pairedNames) names.push_back(wide(n));
    return u"Paired: " + joined(names);
}

bool newCodeEnabled(const PairingFacts& facts) {
    return facts.running;
}

bool forgetEnabled(const PairingFacts& facts) {
    return !facts.pairedNames.empty();
}

std::u16string splitLabel(int phones) {
    if (phones < 2) return u"Set Up Split View";
    char text[128];
    // The number stops at four: 3 phones give "Set Up 3-View Split", 6 phones give "Set Up 4-View
    // Split".
    std::snprintf(text, sizeof text, "Set Up %d-View Split", std::min(phones, 4));
    return wide(text);
}

uint32_t splitInk(int phones) {
    return phones > 0 ? kNormalInk : kDimInk;
}

uint32_t rowInk(const ClientInfo& phone) {
    return phone.allowed ? kNormalInk : kDimInk;
}

bool ForgetConfirm::click(uint64_t nowMs) {
    if (!armed_) {
        armed_ = true;
        armedAt_ = nowMs;
        return false;
    }
    armed_ = false;
    return true;
}

bool ForgetConfirm::lapse(uint64_t nowMs) {
    // The limit itself still counts as armed: armed at 1000, a call at 5000 changes nothing and
    // one at 5001 disarms.
    if (!armed_ || nowMs - armedAt_ <= kForgetConfirmMs) return false;
    armed_ = false;
    return true;
}

}  // namespace lmv_panel
