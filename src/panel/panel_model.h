// What the panel shows and decides, free of any window system: the texts, which controls
// are on, the phone rows and their markers, the split button's label and ink, and the
// two-click confirmation of "Forget phones". Both builds share it; only the drawing differs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "phone_link/mjpeg_server.h"

namespace lmv_panel {

// Where the store buttons and the web-mode header send the user, and where the WebView2
// Runtime comes from. Kept here so there is one place to change them.
inline constexpr char16_t kAppPageUrl[] = u"https://lumivane.app/get";
inline constexpr char16_t kRuntimeDownloadUrl[] =
    u"https://developer.microsoft.com/microsoft-edge/webview2/";

// Control ids.
inline constexpr int kPhoneListId = 1001;
inline constexpr int kAppStoreId = 1002;
inline constexpr int kGooglePlayId = 1003;
inline constexpr int kSplitButtonId = 1004;
inline constexpr int kNewCodeId = 1005;
inline constexpr int kForgetId = 1006;
inline constexpr int kTitleId = 1007;
inline constexpr int kNoticeId = 1008;
// Not a command: the code is read from here by whoever looks at the panel (hostsim's terminal).
inline constexpr int kCodeTextId = 1009;
// The web view's place: found by whoever pictures the panel with its page (hostsim).
inline constexpr int kWebHostId = 1010;

// Colours as the system writes them (0x00BBGGRR).
inline constexpr uint32_t kBackground = 0x292929;
inline constexpr uint32_t kButtonFace = 0x212121;
inline constexpr uint32_t kSplitHover = 0x303030;
inline constexpr uint32_t kSplitPressed = 0x1C1C1C;
inline constexpr uint32_t kListBackground = 0x1A1A1A;
inline constexpr uint32_t kListTextBackground = 0x383838;
inline constexpr uint32_t kNormalInk = 0xEBEBEB;
inline constexpr uint32_t kDimInk = 0x8C8C8C;
inline constexpr uint32_t kAccent = 0xFFA34D;

inline constexpr int kMarkerColumnWidth = 30;  // clicks left of this toggle a phone
inline constexpr uint64_t kForgetConfirmMs = 4000;

inline constexpr char16_t kReadyPhones[] = u"Ready Phones";
inline constexpr char16_t kForgetLabel[] = u"Forget phones";
inline constexpr char16_t kConfirmLabel[] = u"Click to confirm";

// What the pairing area is told.
struct PairingFacts {
    bool running = false;
    std::string code;                      // four digits
    std::vector<std::string> pairedNames;  // distinct, in stored order
    bool paused = false;
    bool phoneWaiting = false;
    int streamClients = 0;
};

// The web-mode header: who is connected, or the way to the app.
std::u16string headerText(const std::vector<ClientInfo>& phones);
// A phone's row in the native list: its marker (allowed or not) and its name.
std::u16string rowText(const ClientInfo& phone);
std::u16string codeText(const PairingFacts& facts);
std::u16string statusText(const PairingFacts& facts);
bool newCodeEnabled(const PairingFacts& facts);
bool forgetEnabled(const PairingFacts& facts);
std::u16string splitLabel(int phones);
uint32_t splitInk(int phones);
// A row's ink: normal for a phone that may drive a camera, dim otherwise.
uint32_t rowInk(const ClientInfo& phone);

// "Forget phones" takes two clicks; the first arms it, and it lapses when a refresh finds
// it armed for longer than kForgetConfirmMs.
class ForgetConfirm {
  public:
    // True when this click confirms (the caller forgets the phones).
    bool click(uint64_t nowMs);
    // True when the arming lapsed now (the caller puts the label back).
    bool lapse(uint64_t nowMs);
    bool armed() const { return armed_; }

  private:
    bool armed_ = false;
    uint64_t armedAt_ = 0;
};

}  // namespace lmv_panel
