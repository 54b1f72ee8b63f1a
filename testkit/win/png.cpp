#include "testkit/win/png.h"

#include "client/src/win/com.h"

#include <wincodec.h>

namespace qn::testkit {

void save_png(Image image, const std::filesystem::path& path) {
    auto must = [&](HRESULT code) {
        if (FAILED(code))
            throw std::runtime_error(fmt::format("cannot write {} (0x{:08X})", path.string(), ULONG(code)));
    };
    std::filesystem::create_directories(path.parent_path());
    win::join_multithreaded_apartment();

    win::Com<IWICImagingFactory> factory;
    must(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.put())));
    win::Com<IWICBitmap> bitmap;
    must(factory->CreateBitmapFromMemory(image.width, image.height, GUID_WICPixelFormat32bppBGR, image.width * 4,
                                         image.pixels.size() * 4, reinterpret_cast<BYTE*>(image.pixels.data()),
                                         bitmap.put()));

    win::Com<IWICStream> file;
    must(factory->CreateStream(file.put()));
    must(file->InitializeFromFilename(path.c_str(), GENERIC_WRITE));
    win::Com<IWICBitmapEncoder> encoder;
    must(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()));
    must(encoder->Initialize(file.get(), WICBitmapEncoderNoCache));

    win::Com<IWICBitmapFrameEncode> frame;
    must(encoder->CreateNewFrame(frame.put(), nullptr));
    must(frame->Initialize(nullptr));
    must(frame->WriteSource(bitmap.get(), nullptr));
    must(frame->Commit());
    must(encoder->Commit());
}

} // namespace qn::testkit
