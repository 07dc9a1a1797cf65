// JPEG encoding with the Windows Imaging Component: a JPEG encoder on a growable memory
// stream, quality 0.45, 24-bit BGR rows converted from the host's ARGB rows.
#define COBJMACROS
// windows.h first.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>
// clang-format on

#include <cstring>
#include <vector>

#include "platform/jpeg_encoder.h"

namespace lmv_platform {

namespace {

constexpr float kWicQuality = 0.45f;

// Accepts null and leaves null behind, so the clean-up can run over objects that were never
// created.
template <class T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

}  // namespace

JpegEncoder::JpegEncoder() = default;

JpegEncoder::~JpegEncoder() {
    if (handle_) static_cast<IWICImagingFactory*>(handle_)->Release();
    std::free(buffer_);
}

bool JpegEncoder::reserve(int, int) {
    return true;
}

// The returned span points into buffer_, which the next call may overwrite or free, so the caller
// must use or copy it first. An empty span means failure, with the reason in lastError_.
std::span<const uint8_t> JpegEncoder::encodeArgb(int width, int height, size_t rowStride,
                                                 const uint8_t* pixels) {
    lastError_.clear();
    if (width <= 0 || height <= 0 || !pixels || rowStride < static_cast<size_t>(width) * 4) {
        lastError_ = "bad image";
        return {};
    }
    // The factory is made on first use and kept for later images. The calling thread must have COM
    // initialised by then.
    if (!handle_) {
        IWICImagingFactory* factory = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) {
            lastError_ = "no imaging component";
            return {};
        }
        handle_ = factory;
    }
    auto* factory = static_cast<IWICImagingFactory*>(handle_);
    IStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* options = nullptr;
    size_t destStride = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> bgr(destStride * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Source rows are rowStride bytes apart and may carry padding; destination rows are
        // packed. A width of 5 needs a rowStride of at least 20 and gives a destStride of 15.
        const uint8_t* src = pixels + rowStride * static_cast<size_t>(y);
        uint8_t* dst = bgr.data() + destStride * static_cast<size_t>(y);
        for (int x = 0; x < width; ++x, src += 4, dst += 3) {
            // The source bytes run alpha, red, green, blue, and the target wants blue first.
            dst[0] = src[3];  // blue
            dst[1] = src[2];  // green
            dst[2] = src[1];  // red; alpha dropped
        }
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT quality;
    VariantInit(&quality);
    quality.vt = VT_R4;
    quality.fltVal = kWicQuality;
    // The chain stops at the first failure, leaving later pointers null. Its order matters:
    // quality goes into the options before the frame is initialised with them, and the frame is
    // committed before the encoder.
    bool ok = SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
              SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) &&
              SUCCEEDED(options->Write(1, &option, &quality)) &&
              SUCCEEDED(frame->Initialize(options)) &&
              SUCCEEDED(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height))) &&
              SUCCEEDED(frame->SetPixelFormat(&format)) &&
              IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) &&
              SUCCEEDED(frame->WritePixels(static_cast<UINT>(height), static_cast<UINT>(destStride),
                                           static_cast<UINT>(bgr.size()), bgr.data())) &&
              SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    std::span<const uint8_t> result;
    STATSTG stat{};
    if (ok && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
        ULONG size = stat.cbSize.LowPart;
        // The buffer only grows, so images of similar size reuse it. If malloc fails, capacity_
        // becomes 0 and the next call tries again.
        if (size > capacity_) {
            std::free(buffer_);
            buffer_ = static_cast<unsigned char*>(std::malloc(size));
            capacity_ = buffer_ ? size : 0;
        }
        LARGE_INTEGER start{};
        ULONG read = 0;
        // Encoding left the stream position away from the start, so it is rewound before reading.
        if (buffer_ && size > 0 && SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) &&
            SUCCEEDED(stream->Read(buffer_, size, &read)) && read == size)
            result = {buffer_, size};
    }
    if (result.empty()) lastError_ = "the imaging component could not encode";
    release(options);
    release(frame);
    release(encoder);
    // The stream was created to free its memory on release; by now the bytes are in buffer_.
    release(stream);
    return result;
}

}  // namespace lmv_platform
