// hostsim.exe's panel window: a resizable top-level window the plug-in fills with its
// controls, and the control channel's way of looking at and working them: sizes, each
// child's text, place and state, button presses, list clicks, pixels and screenshots (PNG,
// through the imaging component).
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <wincodec.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "hostsim/host.h"
#include "hostsim/page_access.h"
#include "hostsim/panel_window.h"
#include "platform/utf.h"

namespace hostsim {

namespace {

// Shared by registration and creation in panelContainerWindow: the window is created by class
// name, so both must use the same string.
constexpr wchar_t kClassName[] = L"HostsimPanel";
// Size of the client area, not of the whole window: panelContainerWindow adds the frame around it.
constexpr int kInitialWidth = 360, kInitialHeight = 480;
// This id and the two below must equal those the plug-in gives its controls, because childById
// looks for nothing else.
constexpr int kListId = 1001;
// The plug-in's static that shows the pairing code, and the one its web view fills.
constexpr int kCodeId = 1009;
constexpr int kWebHostId = 1010;

// Null until panelContainerWindow creates the window and again after destroyPanelWindow.
// panelWindowRequest tests it once before handing out an op, so the helpers below use it without a
// test of their own.
HWND panel = nullptr;

// A refusal in the channel's JSON form. The text goes through jsonQuote because some messages
// contain quotation marks themselves, such as those naming "width" or "path".
std::string error(const std::string& text) {
    return "{\"ok\":false,\"error\":" + jsonQuote(text) + "}";
}

LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // Closing the floating panel hides it, as the host does; the menu update sees it.
        ShowWindow(hwnd, SW_HIDE);
        // The panel's state is changed before the menus are updated; the other way round the
        // update would still find the panel shown.
        host().showPanel(false);
        host().updateMenus();
        // Returning here keeps WM_CLOSE from DefWindowProcW, which would destroy the window and
        // leave `panel` holding a dead handle.
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Takes null-terminated text. The cast changes only the type: wchar_t is a 16-bit UTF-16 unit on
// Windows, as char16_t is.
std::string utf8(const wchar_t* text) {
    return lmv_platform::utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
}

// The buffer starts zeroed, so a failed call gives an empty name; one longer than 63 characters is
// cut.
std::string className(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return utf8(name);
}

// Text beyond 511 characters is cut, since the last of the 512 places holds the terminator.
std::string windowText(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return utf8(text);
}

// A child's rectangle in the panel's client coordinates.
RECT placeOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    // The rectangle is converted as two points, its top left and bottom right corners. A child
    // reaching past the panel's left or top edge gets negative coordinates.
    MapWindowPoints(HWND_DESKTOP, panel, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The list's rows as a JSON array of first-column texts, each cut to 255 characters. A row's
// position in the array is the "row" number that clickRow expects.
std::string listRows(HWND list) {
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                     reinterpret_cast<LPARAM>(&item));
        if (i) out += ',';
        out += jsonQuote(utf8(text));
    }
    return out + "]";
}

// What describeChild carries from one child to the next: the objects written so far, and whether a
// comma is due before the next one.
struct ChildList {
    std::string json;
    bool first = true;
};

// Called by EnumChildWindows for each descendant, not only for direct children. That is why
// positions are given relative to the panel and not to the child's own parent.
BOOL CALLBACK describeChild(HWND window, LPARAM context) {
    auto* out = reinterpret_cast<ChildList*>(context);
    RECT r = placeOf(window);
    std::string cls = className(window);
    int id = GetDlgCtrlID(window);
    if (!out->first) out->json += ',';
    out->first = false;
    // IsWindowVisible also looks at the ancestors, so while the panel is hidden each child reports
    // "visible":false whatever its own state.
    out->json += "{\"id\":" + std::to_string(id) + ",\"class\":" + jsonQuote(cls) +
                 ",\"text\":" + jsonQuote(windowText(window)) + ",\"x\":" + std::to_string(r.left) +
                 ",\"y\":" + std::to_string(r.top) +
                 ",\"width\":" + std::to_string(r.right - r.left) +
                 ",\"height\":" + std::to_string(r.bottom - r.top) +
                 ",\"visible\":" + (IsWindowVisible(window) ? "true" : "false") +
                 ",\"enabled\":" + (IsWindowEnabled(window) ? "true" : "false");
    if (id == kListId) out->json += ",\"rows\":" + listRows(window);
    out->json += "}";
    // TRUE keeps the enumeration going; FALSE would end the list at this child.
    return TRUE;
}

// Finds a control at any depth below the panel, or gives null. With a repeated id the first one
// enumerated wins. The callback can capture nothing, so the id and the result travel through
// `search`.
HWND childById(int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        panel,
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            if (GetDlgCtrlID(window) != s->id) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The panel's client area as 32-bit BGRA rows, top to bottom.
bool capture(int* width, int* height, std::vector<uint8_t>* pixels) {
    RECT r{};
    GetClientRect(panel, &r);
    *width = r.right;
    *height = r.bottom;
    // An empty client area, as a minimized window has, gives no picture; the bitmap below needs a
    // real size.
    if (*width <= 0 || *height <= 0) return false;
    // Repaints the panel and its children before this call returns, so that the copy shows their
    // present state and not what was last painted.
    RedrawWindow(panel, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HDC screen = GetDC(panel);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = *width;
    info.bmiHeader.biHeight = -*height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A DIB section's pixels can be read directly through `bits`. At 32 bits per pixel the rows
    // have no padding, so a row is exactly width * 4 bytes; pixel, drawPng and writePng count on
    // that.
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    bool ok = BitBlt(memory, 0, 0, *width, *height, screen, 0, 0, SRCCOPY) != 0;
    if (ok) {
        // The pixels are copied out here because `bits` belongs to the bitmap and goes away with
        // DeleteObject below.
        pixels->assign(
            static_cast<const uint8_t*>(bits),
            static_cast<const uint8_t*>(bits) + static_cast<size_t>(*width) * *height * 4);
    }
    // The bitmap must be out of the memory context before it can be deleted, so the context's
    // first one is put back.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(panel, screen);
    return ok;
}

// Writes the picture through a chain of steps that stops at the first failure. Objects not reached
// stay null, which is why each release at the end is tested. The fourth byte of each pixel in
// `bgra` is changed in place.
bool writePng(const std::string& path, int width, int height, std::vector<uint8_t>& bgra) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    std::u16string wide = lmv_platform::utf8ToUtf16(path);
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&factory))) &&
              SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromFilename(
                  reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_WRITE)) &&
              SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) &&
              SUCCEEDED(frame->Initialize(nullptr)) &&
              SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)));
    if (ok) {
        // The screen's fourth byte means nothing: write the picture opaque.
        for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
        // SetPixelFormat may replace `format` with the nearest one the encoder supports. The
        // comparison after it refuses such a change, since WritePixels would otherwise read our
        // four-byte pixels in another layout.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        ok = SUCCEEDED(frame->SetPixelFormat(&format)) &&
             IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) &&
             SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(width) * 4,
                                          static_cast<UINT>(bgra.size()), bgra.data())) &&
             SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    if (factory) factory->Release();
    return ok;
}

// Draws the PNG at `file` into `place` of the panel's picture, scaled to fit.
bool drawPng(const std::wstring& file, const RECT& place, int width, std::vector<uint8_t>& bgra) {
    // `place` must already lie inside the picture, as composePage sees to, and `width` is the
    // whole picture's width in pixels, not that of `place`.
    int w = place.right - place.left, h = place.bottom - place.top;
    if (w <= 0 || h <= 0) return false;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    IWICBitmapScaler* scaler = nullptr;
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    // The frame is converted to 32-bit BGRA before it is scaled, so the scaler's output has the
    // four bytes per pixel that `pixels` and the picture use.
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&factory))) &&
              SUCCEEDED(factory->CreateDecoderFromFilename(
                  file.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder)) &&
              SUCCEEDED(decoder->GetFrame(0, &frame)) &&
              SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
              SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA,
                                              WICBitmapDitherTypeNone, nullptr, 0,
                                              WICBitmapPaletteTypeCustom)) &&
              SUCCEEDED(factory->CreateBitmapScaler(&scaler)) &&
              SUCCEEDED(scaler->Initialize(converter, static_cast<UINT>(w), static_cast<UINT>(h),
                                           WICBitmapInterpolationModeFant)) &&
              SUCCEEDED(scaler->CopyPixels(nullptr, static_cast<UINT>(w) * 4,
                                           static_cast<UINT>(pixels.size()), pixels.data()));
    // The picture is touched only after every step has succeeded; a failure leaves it as captured.
    if (ok) {
        // Copies row by row, as the picture's rows are longer than those of `place`. With a
        // picture 360 wide and `place` starting at left 10, top 20, the first row lands at pixel
        // 20 * 360 + 10 = 7210, byte 28840.
        for (int y = 0; y < h; ++y)
            std::copy_n(
                pixels.data() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4,
                bgra.data() + (static_cast<size_t>(place.top + y) * width + place.left) * 4);
    }
    if (scaler) scaler->Release();
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (factory) factory->Release();
    return ok;
}

// Where the page runs headless (our runtime), the web view's place on screen is empty: the
// panel's picture gets the page's own picture there, so it shows what a user would see.
void composePage(int width, int height, std::vector<uint8_t>& bgra) {
    HWND web = childById(kWebHostId);
    if (!web || !IsWindowVisible(web)) return;
    RECT place = placeOf(web);
    // Clipping to the picture keeps drawPng's row copies within `bgra`. A web view wholly outside
    // ends with no positive width or height, which drawPng turns down: from 400 to 760 in a
    // picture 360 wide becomes 400 to 360.
    place.left = std::max<LONG>(place.left, 0);
    place.top = std::max<LONG>(place.top, 0);
    place.right = std::min<LONG>(place.right, width);
    place.bottom = std::min<LONG>(place.bottom, height);
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    std::wstring file = std::wstring(folder) + L"hostsim-panel-page.png";
    // Without a page picture the captured pixels stay as they are, and the screenshot is still
    // written.
    if (savePageScreenshot(utf8(file.c_str()))) drawPng(file, place, width, bgra);
    // Deleted whether or not it was drawn, so a later screenshot does not find this one's page.
    DeleteFileW(file.c_str());
}

// A missing field or one of another JSON type gives `fallback`; a fraction is cut, so 12.7 becomes
// 12. Callers can pass a fallback their own range check refuses, as resize does with 0 and pixel
// with -1.
int intField(const JsonValue& request, const char* key, int fallback) {
    const JsonValue* v = request.find(key);
    return v && v->kind == JsonValue::Number ? static_cast<int>(v->number) : fallback;
}

std::string resize(const JsonValue& request) {
    int width = intField(request, "width", 0), height = intField(request, "height", 0);
    if (width < 1 || height < 1 || width > 4000 || height > 4000)
        return error("\"width\" and \"height\" must be from 1 to 4000");
    // The requested size is that of the client area, the same that children reports.
    // AdjustWindowRectEx adds the frame for the window's current styles, and r.left and r.top go
    // negative, hence the subtractions below.
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(panel, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(panel, GWL_EXSTYLE)));
    SetWindowPos(panel, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Messages queued by the resize are handled before the reply, so the next request sees their
    // effect.
    pumpWindowMessages();
    return "{\"ok\":true}";
}

// The enumeration finishes before EnumChildWindows returns, so a local can collect it. A client
// rectangle starts at 0,0, which makes its right and bottom the width and height.
std::string children() {
    ChildList list;
    EnumChildWindows(panel, describeChild, reinterpret_cast<LPARAM>(&list));
    RECT r{};
    GetClientRect(panel, &r);
    return "{\"ok\":true,\"width\":" + std::to_string(r.right) +
           ",\"height\":" + std::to_string(r.bottom) + ",\"children\":[" + list.json + "]}";
}

// A button press as the button reports it: its command to its parent.
std::string press(const JsonValue& request) {
    HWND button = childById(intField(request, "id", 0));
    if (!button) return error("no control with that id");
    // A user could not press such a control, so the request is refused; the message below would
    // reach the parent all the same.
    if (!IsWindowVisible(button) || !IsWindowEnabled(button))
        return error("the control is hidden or disabled");
    // Sent to the button's direct parent, which need not be the panel. SendMessageW returns once
    // the handler is done; the pump after it deals with whatever the handler posted.
    SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    pumpWindowMessages();
    return "{\"ok\":true}";
}

// A click on a list row as the list reports it to its parent.
std::string clickRow(const JsonValue& request) {
    HWND list = childById(kListId);
    if (!list || !IsWindowVisible(list)) return error("the phone list is not shown");
    const JsonValue* twice = request.find("double");
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = list;
    click.hdr.idFrom = kListId;
    // Without "row" the index is -1, which is how a list view reports a click beside its rows.
    click.iItem = intField(request, "row", -1);
    click.ptAction.x = intField(request, "x", 0);
    click.hdr.code = NM_CLICK;
    SendMessageW(GetParent(list), WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&click));
    // A real double click arrives as NM_CLICK followed by NM_DBLCLK, so the second notification is
    // added to the first and does not replace it. Only a JSON true asks for it; a number does not.
    if (twice && twice->kind == JsonValue::Bool && twice->boolean) {
        click.hdr.code = NM_DBLCLK;
        SendMessageW(GetParent(list), WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&click));
    }
    pumpWindowMessages();
    return "{\"ok\":true}";
}

// Reads the color from a fresh capture of the window. The page's own picture is not composed in
// here, as it is for screenshot.
std::string pixel(const JsonValue& request) {
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
    int x = intField(request, "x", -1), y = intField(request, "y", -1);
    if (!capture(&width, &height, &bgra)) return error("the panel could not be captured");
    if (x < 0 || y < 0 || x >= width || y >= height) return error("outside the panel");
    // Four bytes per pixel, rows from the top: x 10, y 2 in a panel 360 wide is byte (2 * 360 +
    // 10) * 4 = 2920.
    const uint8_t* p = bgra.data() + (static_cast<size_t>(y) * width + x) * 4;
    char rgb[16];
    // The bytes are stored blue, green, red and are written in the opposite order: 00 80 FF
    // becomes "FF8000".
    std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", p[2], p[1], p[0]);
    return std::string("{\"ok\":true,\"rgb\":\"") + rgb + "\"}";
}

// The order matters: capture gives the picture and its size, composePage draws the page over it,
// and writePng then makes the whole of it opaque.
std::string screenshot(const JsonValue& request) {
    const JsonValue* path = request.find("path");
    if (!path || path->kind != JsonValue::String || path->text.empty())
        return error("\"path\" (a PNG file to write) is required");
    int width = 0, height = 0;
    std::vector<uint8_t> bgra;
    if (!capture(&width, &height, &bgra)) return error("the panel could not be captured");
    composePage(width, height, bgra);
    if (!writePng(path->text, width, height, bgra)) return error("the PNG could not be written");
    return "{\"ok\":true}";
}

}  // namespace

// Creates the window on the first call and gives the same one afterwards, until
// destroyPanelWindow.
AegpWindow panelContainerWindow() {
    if (panel) return panel;
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = frameProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kClassName;
    // The result is not tested: when the panel is created again after destroyPanelWindow, the
    // class is still registered, this call fails, and the creation below uses the earlier
    // registration.
    RegisterClassExW(&cls);
    RECT r{0, 0, kInitialWidth, kInitialHeight};
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
    // WS_CLIPCHILDREN keeps the frame's own painting off the areas of the plug-in's controls.
    panel = CreateWindowExW(0, kClassName, L"Lumivane", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40,
                            40, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    // Shown without being activated, so the window in use keeps the keyboard focus.
    ShowWindow(panel, SW_SHOWNOACTIVATE);
    UpdateWindow(panel);
    return panel;
}

// Handles the messages waiting for the calling thread and returns when none is left. A window's
// messages go to the thread that created it, so this has to run on the panel's thread.
void pumpWindowMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

std::string panelWindowRequest(const std::string& op, const JsonValue& request) {
    // An empty reply tells the caller that the op is not one of the window's. "panel" alone counts
    // as such, while an unknown longer name, such as "panelFoo", gets an error at the end.
    if (op.rfind("panel", 0) != 0 || op == "panel") return {};
    if (!panel) return error("the panel has not been created");
    if (op == "panelResize") return resize(request);
    if (op == "panelChildren") return children();
    if (op == "panelPress") return press(request);
    if (op == "panelClickRow") return clickRow(request);
    if (op == "panelPixel") return pixel(request);
    if (op == "panelScreenshot") return screenshot(request);
    return error("unknown op " + jsonQuote(op));
}

void destroyPanelWindow() {
    if (panel) DestroyWindow(panel);
    // Cleared so that later requests are refused and panelContainerWindow can create a new window.
    panel = nullptr;
}

// Empty when there is no panel or no code control, and also while either is hidden.
std::string panelShownCode() {
    HWND code = panel ? childById(kCodeId) : nullptr;
    return code && IsWindowVisible(code) ? windowText(code) : std::string();
}

}  // namespace hostsim
