// The panel in real windows: child windows of the host's panel window, a virtual list of
// phones with markers and its own colours, an owner-drawn split button that follows the
// mouse, and the host window subclassed for sizing, painting, colours and commands.
//
// Everything here runs on the host's main thread (window, subclass and timer procedures).
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cwchar>

#include "panel/panel_controller.h"
#include "panel/panel_model.h"
#include "panel/panel_view.h"
#include "platform/com.h"
#include "platform/log.h"
#include "platform/utf.h"
#include "web_tools/web_tools.h"

namespace lmv_panel {

namespace {

constexpr UINT_PTR kRefreshTimerId = 42001;
// A subclass is known by its procedure and id together, so removal must name the same pair that
// SetWindowSubclass was given.
constexpr UINT_PTR kSplitSubclassId = 1;
constexpr UINT_PTR kEmptyStateSubclassId = 2;
constexpr int kMaxText = 512;

// The cast holds because wchar_t is 16 bits wide on Windows. The pointer belongs to the string, so
// it is good only while that string lives and stays unchanged.
const wchar_t* w(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
const wchar_t* w(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

// A negative height, as build passes, asks for the height of the characters; a positive one would
// ask for the whole line cell and give smaller letters.
HFONT makeFont(int height, int weight, DWORD pitchAndFamily, const wchar_t* face) {
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, pitchAndFamily,
                       face);
}

// A timer procedure gets no pointer to the view, so the tick goes through the free function that
// looks up the live panel.
void CALLBACK refreshTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    refreshCurrentPanel();
}

// The host window's user data and both subclasses hold a raw pointer to this object. It must
// therefore stay at one address, and destroy must run before it is freed, because there is no
// destructor here that gives the host window back. Controls that could not be created stay null,
// which the methods going through windowOf allow for.
class WinPanelView : public PanelView {
  public:
    WinPanelView(HWND host, LMVPanelController& controller)
        : host_(host), controller_(controller) {}
    bool build();

    void setText(Control control, const std::u16string& text) override {
        if (HWND window = windowOf(control)) SetWindowTextW(window, w(text));
    }
    // Reads the text back from the window itself, cut to 511 units plus the terminator. A control
    // that was not created gives an empty string.
    std::u16string text(Control control) const override {
        HWND window = windowOf(control);
        if (!window) return {};
        wchar_t buffer[kMaxText] = {};
        GetWindowTextW(window, buffer, kMaxText);
        return std::u16string(reinterpret_cast<const char16_t*>(buffer));
    }
    void show(Control control, bool visible) override {
        if (HWND window = windowOf(control)) ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
    }
    void enable(Control control, bool enabled) override {
        if (HWND window = windowOf(control)) EnableWindow(window, enabled ? TRUE : FALSE);
    }
    void setRowCount(int rows) override {
        // The list stores no rows, just their number, and asks for each text when it draws. The
        // flag stops the list's own repaint on a count change; the call below repaints everything
        // instead, because a phone's name or marker can change while the count stays the same.
        SendMessageW(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), LVSICF_NOINVALIDATEALL);
        InvalidateRect(list_, nullptr, TRUE);
    }
    // No erase is needed first, since drawSplitButton fills the button's whole rectangle.
    void repaintSplitButton() override { InvalidateRect(split_, nullptr, FALSE); }
    void layout() override {
        RECT client{};
        GetClientRect(host_, &client);
        layout(client.right - client.left, client.bottom - client.top);
    }
    AegpWindow webHost() const override { return webHost_; }
    void startRefreshTimer(int periodMs) override {
        // Starting again with the same window and id replaces the running timer, so there is no
        // second tick. The result is 0 when the timer could not be made, and stopRefreshTimer then
        // has nothing to kill.
        timer_ = SetTimer(host_, kRefreshTimerId, static_cast<UINT>(periodMs), refreshTimerProc);
    }
    void stopRefreshTimer() override {
        if (timer_) KillTimer(host_, kRefreshTimerId);
        timer_ = 0;
    }
    void openPage(const std::u16string& url) override {
        logPanelLine("[LMV Panel] open %s", lmv_platform::utf16ToUtf8(url).c_str());
        lmv_platform::openInBrowser(url);
    }
    void destroy() override;

  private:
    static LRESULT CALLBACK panelWndProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK splitButtonSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR,
                                                    DWORD_PTR);
    static LRESULT CALLBACK emptyStateSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    HWND child(const wchar_t* cls, const wchar_t* text, DWORD style, int id, HFONT font, int x,
               int y, int cx, int cy, HWND parent = nullptr);
    void buildEmptyState();
    void layout(int width, int height);
    HWND windowOf(Control control) const;
    LRESULT onNotify(NMHDR* header, WPARAM wParam, LPARAM lParam);
    LRESULT onCommand(WPARAM wParam, LPARAM lParam);
    LRESULT onCtlColorStatic(HDC dc, HWND control);
    void drawSplitButton(const DRAWITEMSTRUCT& item);
    // Passes a message to the procedure the host window had before build. It must go through
    // CallWindowProcW, because the saved value may be a special handle instead of a plain function
    // address.
    LRESULT previous(UINT message, WPARAM wParam, LPARAM lParam) {
        return CallWindowProcW(previous_, host_, message, wParam, lParam);
    }

    HWND host_;
    LMVPanelController& controller_;
    // True from the first mouse move over the split button until the mouse leaves it;
    // drawSplitButton picks the face colour from it.
    bool splitHover_ = false;
    HWND title_ = nullptr, list_ = nullptr, empty_ = nullptr, emptyTitle_ = nullptr,
         emptyHint_ = nullptr, appStore_ = nullptr, googlePlay_ = nullptr, split_ = nullptr,
         pairingLabel_ = nullptr, code_ = nullptr, newCode_ = nullptr, status_ = nullptr,
         forget_ = nullptr, webHost_ = nullptr, notice_ = nullptr;
    HFONT bodyFont_ = nullptr, smallFont_ = nullptr, codeFont_ = nullptr;
    HBRUSH background_ = nullptr, buttonBrush_ = nullptr;
    // Set while the host window runs panelWndProc. destroy takes a non-null value as the sign that
    // there is a procedure to put back.
    WNDPROC previous_ = nullptr;
    UINT_PTR timer_ = 0;
    wchar_t rowText_[256] = {};  // the list's display text lives here between notifications
};

HWND WinPanelView::child(const wchar_t* cls, const wchar_t* text, DWORD style, int id, HFONT font,
                         int x, int y, int cx, int cy, HWND parent) {
    // For a child window the menu argument carries the control id, which later comes back in
    // WM_COMMAND, WM_NOTIFY and WM_DRAWITEM. Without a parent argument the control goes straight
    // into the host window.
    HWND window = CreateWindowExW(
        0, cls, text, WS_CHILD | style, x, y, cx, cy, parent ? parent : host_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (window && font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return window;
}

bool WinPanelView::build() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    bodyFont_ = makeFont(-12, 400, FF_SWISS, L"Segoe UI");
    smallFont_ = makeFont(-11, 400, FF_SWISS, L"Segoe UI");
    codeFont_ = makeFont(-18, 700, FF_MODERN | FIXED_PITCH, L"Consolas");
    background_ = CreateSolidBrush(kBackground);
    buttonBrush_ = CreateSolidBrush(kButtonFace);
    RECT client{};
    GetClientRect(host_, &client);
    int cw = client.right - client.left, ch = client.bottom - client.top;

    // The pointer is stored before the procedure is swapped, so panelWndProc finds the view from
    // its first message on. Both come before the controls are made, because these send messages to
    // their parent as soon as they exist, such as the colour questions.
    SetWindowLongPtrW(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(panelWndProc)));

    title_ =
        child(L"STATIC", w(kReadyPhones), WS_VISIBLE | SS_ENDELLIPSIS | SS_CENTERIMAGE | SS_NOTIFY,
              kTitleId, smallFont_, 8, 0, cw - 16, 22);
    // The 124 pixels are 28 above the list and 96 below it. In a window 640 high the list is 516
    // high and ends at 544, 8 pixels above the pairing row at 552. layout repeats these numbers,
    // so a change here must be made there too.
    int listHeight = ch - 124;
    // LVS_OWNERDATA makes this a virtual list: the texts come from onNotify, and setRowCount tells
    // it how many rows there are.
    list_ = child(WC_LISTVIEWW, L"",
                  WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_OWNERDATA | LVS_NOCOLUMNHEADER,
                  kPhoneListId, bodyFont_, 6, 28, cw - 12, listHeight);
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = cw - 32;
    column.pszText = const_cast<wchar_t*>(L"Phone");
    SendMessageW(list_, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    SendMessageW(list_, LVM_SETBKCOLOR, 0, kListBackground);
    SendMessageW(list_, LVM_SETTEXTBKCOLOR, 0, kListTextBackground);
    SendMessageW(list_, LVM_SETTEXTCOLOR, 0, kNormalInk);
    // Covers the same rectangle as the list. Like the web host and the notice it is created
    // without WS_VISIBLE, so it stays hidden until show is called for it.
    empty_ = child(L"STATIC", L"", SS_CENTER, 0, nullptr, 6, 28, cw - 12, listHeight);
    buildEmptyState();
    pairingLabel_ = child(L"STATIC", L"Pairing code", WS_VISIBLE | SS_CENTERIMAGE, 0, smallFont_, 8,
                          ch - 88, 78, 24);
    code_ = child(L"STATIC", L"", WS_VISIBLE | SS_CENTERIMAGE, kCodeTextId, codeFont_, 88, ch - 88,
                  90, 24);
    newCode_ = child(L"BUTTON", L"New code", WS_VISIBLE, kNewCodeId, smallFont_, cw - 104, ch - 87,
                     96, 22);
    // Two lines, wrapped: the instruction to type the code is longer than one line at the
    // panel's usual width, and an ellipsis would cut what the user must do.
    status_ = child(L"STATIC", L"", WS_VISIBLE, 0, smallFont_, 8, ch - 62, cw - 120, 28);
    forget_ = child(L"BUTTON", w(kForgetLabel), WS_VISIBLE, kForgetId, smallFont_, cw - 104,
                    ch - 60, 96, 22);
    split_ = child(L"BUTTON", L"Set Up Split View", WS_VISIBLE | BS_OWNERDRAW, kSplitButtonId,
                   smallFont_, 0, ch - 34, cw, 34);
    // The 56 pixels are the 22 of the header and the 34 of the split button. The max keeps the
    // height from going negative: a window 40 high gives 0.
    webHost_ = child(L"STATIC", L"", WS_CLIPSIBLINGS | WS_CLIPCHILDREN, kWebHostId, nullptr, 0, 22,
                     cw, std::max(ch, 56) - 56);
    notice_ = child(L"STATIC", L"", SS_NOTIFY, kNoticeId, smallFont_, 8, ch - 136, cw - 16, 42);
    // The view travels as the reference value of each subclass, since these procedures are static
    // and have no object of their own.
    SetWindowSubclass(split_, splitButtonSubclassProc, kSplitSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(empty_, emptyStateSubclassProc, kEmptyStateSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
    // Just these three controls decide whether the panel is usable. On false the host window is
    // already subclassed, so the caller must still call destroy.
    return title_ && list_ && split_;
}

// Placed once from the container's size; later layouts move the container only.
void WinPanelView::buildEmptyState() {
    // Measures the container, so empty_ must already have its size. The positions below count from
    // the container's corner, not from the panel's.
    RECT r{};
    GetClientRect(empty_, &r);
    int cw = r.right - r.left, ch = r.bottom - r.top;
    emptyTitle_ = child(L"STATIC", L"No phones connected.", WS_VISIBLE | SS_CENTER, 0, bodyFont_,
                        12, ch / 2 - 60, cw - 24, 20, empty_);
    emptyHint_ =
        child(L"STATIC", L"Download and run Lumivane for AE on your iPhone or Android to connect.",
              WS_VISIBLE | SS_CENTER, 0, smallFont_, 12, ch / 2 - 32, cw - 24, 48, empty_);
    // The two buttons of 110 and the gap of 8 make the 228 that is centred. In a container 468
    // wide they start at 120 and 238.
    appStore_ = child(L"BUTTON", L"App Store", WS_VISIBLE, kAppStoreId, smallFont_, (cw - 228) / 2,
                      ch / 2 + 24, 110, 30, empty_);
    googlePlay_ = child(L"BUTTON", L"Google Play", WS_VISIBLE, kGooglePlayId, smallFont_,
                        (cw - 228) / 2 + 118, ch / 2 + 24, 110, 30, empty_);
}

void WinPanelView::layout(int width, int height) {
    MoveWindow(title_, 8, 0, width - 16, 22, TRUE);
    MoveWindow(split_, 0, height - 34, width, 34, TRUE);
    // In web mode the native controls keep their old places, so going back to native mode needs
    // another layout. The web host is moved first, so that the web tools size themselves to its
    // new rectangle.
    if (controller_.webMode()) {
        MoveWindow(webHost_, 0, 22, width, std::max(height, 56) - 56, TRUE);
        lmv_web_tools::ResizeToParent();
        return;
    }
    int listHeight = height - 124;
    // The notice takes its room from the list, so it has to be shown or hidden before layout runs.
    // At a height of 640 the list shrinks from 516 to 470 and ends at 498, and the notice fills
    // 504 to 546, above the pairing row at 552.
    if (IsWindowVisible(notice_)) {
        MoveWindow(notice_, 8, height - 136, width - 16, 42, TRUE);
        listHeight = height - 170;
    }
    MoveWindow(list_, 6, 28, width - 12, listHeight, TRUE);
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM((width - 32) & 0xFFFF, 0));
    MoveWindow(empty_, 6, 28, width - 12, listHeight, TRUE);
    MoveWindow(pairingLabel_, 8, height - 88, 78, 24, TRUE);
    MoveWindow(code_, 88, height - 88, 90, 24, TRUE);
    MoveWindow(newCode_, width - 104, height - 87, 96, 22, TRUE);
    MoveWindow(status_, 8, height - 62, width - 120, 28, TRUE);
    MoveWindow(forget_, width - 104, height - 60, 96, 22, TRUE);
}

// The one link between the controller's names and the windows. Without a default case, a compiler
// can warn when a new Control is not handled here.
HWND WinPanelView::windowOf(Control control) const {
    switch (control) {
        case Control::Title:
            return title_;
        case Control::PhoneList:
            return list_;
        case Control::EmptyState:
            return empty_;
        case Control::PairingLabel:
            return pairingLabel_;
        case Control::CodeText:
            return code_;
        case Control::NewCode:
            return newCode_;
        case Control::StatusText:
            return status_;
        case Control::Forget:
            return forget_;
        case Control::SplitButton:
            return split_;
        case Control::WebHost:
            return webHost_;
        case Control::Notice:
            return notice_;
    }
    return nullptr;
}

void WinPanelView::destroy() {
    // The host gets its own procedure back before anything is destroyed, so messages sent while
    // the controls go down no longer reach a half-dismantled view. Clearing each member afterwards
    // makes a second call do nothing.
    if (previous_) {
        SetWindowLongPtrW(host_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        SetWindowLongPtrW(host_, GWLP_USERDATA, 0);
        previous_ = nullptr;
    }
    // The texts and store buttons of the empty state are not listed, because Windows destroys them
    // together with their parent empty_.
    for (HWND* window : {&title_, &list_, &empty_, &split_, &pairingLabel_, &code_, &newCode_,
                         &status_, &forget_, &notice_, &webHost_}) {
        if (*window) DestroyWindow(*window);
        *window = nullptr;
    }
    // Fonts go after the windows: a control uses the font it was given without owning it, so the
    // font has to outlive the control.
    for (HFONT* font : {&bodyFont_, &smallFont_, &codeFont_}) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
    }
    for (HBRUSH* brush : {&background_, &buttonBrush_}) {
        if (*brush) DeleteObject(*brush);
        *brush = nullptr;
    }
}

LRESULT WinPanelView::onNotify(NMHDR* header, WPARAM wParam, LPARAM lParam) {
    const auto& phones = controller_.phones();
    // The list may still ask for a row that the phones no longer have, because its count changes
    // only in setRowCount. Each index is therefore checked before use.
    auto valid = [&](int i) { return i >= 0 && i < static_cast<int>(phones.size()); };
    switch (header->code) {
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
            if (valid(info->item.iItem)) {
                std::u16string text = rowText(phones[static_cast<size_t>(info->item.iItem)]);
                // The list reads the text after this handler has returned, so it is copied out of
                // the local string into the member buffer. At most 255 units are copied, and the
                // last of the 256 stays the zero it was initialised with.
                std::wcsncpy(rowText_, w(text), 255);
                info->item.pszText = rowText_;
            }
            return 0;
        }
        case NM_CUSTOMDRAW: {
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
            // The list offers its rows one by one only if this first stage asks for it; without
            // this answer the colours below would not be set.
            if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                int i = static_cast<int>(draw->nmcd.dwItemSpec);
                if (valid(i)) {
                    draw->clrText = rowInk(phones[static_cast<size_t>(i)]);
                    draw->clrTextBk = kListTextBackground;
                }
                return CDRF_NEWFONT;
            }
            return previous(WM_NOTIFY, wParam, lParam);
        }
        // Windows reports the second of two quick clicks as a double click. Handling both lets
        // each click count, so two fast ones on a marker are two commands. The row is -1 when the
        // click hits no item.
        case NM_CLICK:
        case NM_DBLCLK: {
            auto* click = reinterpret_cast<NMITEMACTIVATE*>(header);
            controller_.onListClick(click->iItem, click->ptAction.x);
            return 0;
        }
        default:
            return previous(WM_NOTIFY, wParam, lParam);
    }
}

LRESULT WinPanelView::onCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    // Ids 1002 to 1008 are taken here. The list (1001), the code text (1009) and the web host
    // (1010) lie outside, and their commands go on to the host's own procedure, as do the host's
    // other commands.
    if (id < kAppStoreId || id > kNoticeId) return previous(WM_COMMAND, wParam, lParam);
    // A zero high word is the click code for buttons and for statics with SS_NOTIFY alike. Other
    // notifications from these ids are swallowed without a command.
    if (HIWORD(wParam) == 0) controller_.onCommand(id);
    return 0;
}

// Answers the colour question of every static control, including the ones inside the empty state,
// whose questions are passed on to the host window. The returned brush paints the area behind the
// text, and the transparent mode lets it show through. The brushes stay the view's own, so they
// must live as long as the controls.
LRESULT WinPanelView::onCtlColorStatic(HDC dc, HWND control) {
    SetBkMode(dc, TRANSPARENT);
    if (control == title_) {
        // The header is dim only in web mode with no phone, when its text is the hint to get the
        // app.
        bool dim = controller_.webMode() && controller_.phones().empty();
        SetTextColor(dc, dim ? kDimInk : kNormalInk);
        return reinterpret_cast<LRESULT>(buttonBrush_);
    }
    if (control == notice_)
        SetTextColor(dc, controller_.noticeIsRuntimeLink() ? kAccent : kDimInk);
    else if (control == webHost_ || control == empty_)
        ;  // no text of their own
    else if (control == emptyTitle_ || control == emptyHint_ || control == pairingLabel_ ||
             control == status_)
        SetTextColor(dc, kDimInk);
    else if (control == code_)
        SetTextColor(dc, kAccent);
    else
        SetTextColor(dc, kNormalInk);
    return reinterpret_cast<LRESULT>(background_);
}

void WinPanelView::drawSplitButton(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    // Pressed wins over hover, as the mouse is normally over the button while it is held down.
    COLORREF face = (item.itemState & ODS_SELECTED) ? kSplitPressed
                    : splitHover_                   ? kSplitHover
                                                    : kButtonFace;
    HBRUSH faceBrush = CreateSolidBrush(face);
    FillRect(dc, &r, faceBrush);
    // This runs at every repaint, so each brush and pen made here has to be deleted here, or the
    // process would run out of drawing objects.
    DeleteObject(faceBrush);
    RECT line{r.left, r.top, r.right, r.top + 1};
    HBRUSH lineBrush = CreateSolidBrush(kListBackground);
    FillRect(dc, &line, lineBrush);
    DeleteObject(lineBrush);

    COLORREF ink = splitInk(static_cast<int>(controller_.phones().size()));
    // Centres the 10-pixel icon and moves it one pixel down, below the top line: a button 34 high
    // puts it 13 pixels from the top.
    int y0 = r.top + (r.bottom - r.top - 10) / 2 + 1;
    HPEN pen = CreatePen(PS_SOLID, 1, ink);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // A two-pane screen.
    RoundRect(dc, r.left + 10, y0, r.left + 24, y0 + 10, 3, 3);
    MoveToEx(dc, r.left + 17, y0, nullptr);
    LineTo(dc, r.left + 17, y0 + 10);
    // The old brush and pen go back first, because a pen must not be deleted while it is selected
    // into a device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    wchar_t label[128] = {};
    // The label is the button's window text, so what setText stores is drawn here. An owner-drawn
    // button paints no text by itself.
    GetWindowTextW(item.hwndItem, label, 128);
    HGDIOBJ oldFont = SelectObject(dc, smallFont_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    RECT text{r.left + 32, r.top + 1, r.right - 8, r.bottom};
    DrawTextW(dc, label, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
}

LRESULT CALLBACK WinPanelView::panelWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The procedure is static, so the view comes from the window's user data, which build sets and
    // destroy clears. Messages that break out of the switch go on to the host's earlier procedure.
    auto* view = reinterpret_cast<WinPanelView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!view) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_SIZE:
            // The new client size comes packed in lParam, width in the low word and height in the
            // high word.
            view->layout(LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(hwnd, &r);
            FillRect(reinterpret_cast<HDC>(wParam), &r, view->background_);
            // A nonzero answer tells Windows that the background is already painted, so it does
            // not erase it again.
            return 1;
        }
        case WM_DRAWITEM: {
            auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // The host may have owner-drawn controls of its own; those are left to its procedure.
            if (item->CtlID != static_cast<UINT>(kSplitButtonId)) break;
            view->drawSplitButton(*item);
            return TRUE;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header->idFrom != static_cast<UINT_PTR>(kPhoneListId)) break;
            return view->onNotify(header, wParam, lParam);
        }
        case WM_COMMAND:
            return view->onCommand(wParam, lParam);
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, kDimInk);
            return reinterpret_cast<LRESULT>(view->buttonBrush_);
        }
        case WM_CTLCOLORSTATIC:
            return view->onCtlColorStatic(reinterpret_cast<HDC>(wParam),
                                          reinterpret_cast<HWND>(lParam));
        default:
            break;
    }
    return view->previous(message, wParam, lParam);
}

LRESULT CALLBACK WinPanelView::splitButtonSubclassProc(HWND hwnd, UINT message, WPARAM wParam,
                                                       LPARAM lParam, UINT_PTR,
                                                       DWORD_PTR reference) {
    auto* view = reinterpret_cast<WinPanelView*>(reference);
    switch (message) {
        case WM_MOUSEMOVE:
            if (!view->splitHover_) {
                view->splitHover_ = true;
                // Windows reports the mouse leaving only when asked, and each request is good for
                // one report. It is renewed on the first move after every leave, and the flag
                // keeps further moves from asking and repainting again.
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
                TrackMouseEvent(&track);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            view->splitHover_ = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        case WM_NCDESTROY:
            // This is the last message a window gets, so the subclass has to be removed here at
            // the latest.
            RemoveWindowSubclass(hwnd, splitButtonSubclassProc, kSplitSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The store buttons and texts live inside the empty-state container, a static control that
// would keep their clicks and colour questions to itself: it passes them on to the panel.
LRESULT CALLBACK WinPanelView::emptyStateSubclassProc(HWND hwnd, UINT message, WPARAM wParam,
                                                      LPARAM lParam, UINT_PTR,
                                                      DWORD_PTR reference) {
    auto* view = reinterpret_cast<WinPanelView*>(reference);
    switch (message) {
        case WM_COMMAND:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // Sent to the host window, where panelWndProc handles it like a message from a direct
            // child. The answer must be returned as it is, because for the colour questions it is
            // the brush to paint with.
            return SendMessageW(view->host_, message, wParam, lParam);
        case WM_NCDESTROY:
            RemoveWindowSubclass(hwnd, emptyStateSubclassProc, kEmptyStateSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<PanelView> makePanelView(AegpWindow host, LMVPanelController& controller) {
    HWND window = static_cast<HWND>(host);
    if (!window || !IsWindow(window)) return nullptr;
    auto view = std::make_unique<WinPanelView>(window, controller);
    if (!view->build()) {
        // build has already put a pointer to this view into the host window. Without destroy the
        // host would keep calling into the object after it is freed on return.
        view->destroy();
        return nullptr;
    }
    return view;
}

}  // namespace lmv_panel
