// Desktop Duplication: the compositor hands over each new desktop image as a texture on the GPU;
// it is copied into a CPU-readable texture and from there into the buffer. When nothing changed
// since the last copy, the readable texture still holds the latest image.
#include "platform/windows/screen_copy.hpp"

#include "platform/windows/dirty_area.hpp"
#include "platform/windows/system_function.hpp"

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstring>

namespace platform::win {

namespace {

using Microsoft::WRL::ComPtr;

// d3d11.dll and dxgi.dll are not among the system's known DLLs, which Windows always takes from
// System32: as plain imports they would be looked for in the program's own folder first (often
// Downloads, where a planted file of that name would load, elevated when the program is).
using CreateDevice = decltype(&D3D11CreateDevice);
using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);

CreateDevice createDevice() {
  static const auto create = systemFunction<CreateDevice>(L"d3d11.dll", "D3D11CreateDevice");
  return create;
}

CreateFactory createFactory() {
  static const auto create = systemFunction<CreateFactory>(L"dxgi.dll", "CreateDXGIFactory1");
  return create;
}

std::string hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%#lx", static_cast<unsigned long>(hr));
  return buf;
}

class DuplicationCopy final : public ScreenCopy {
 public:
  // The display may hang off any adapter (a laptop's screen off the integrated one, a monitor
  // off the discrete one): the device is made on the adapter that has it.
  bool open(Rect display) {
    const CreateFactory factoryOf = createFactory();
    ComPtr<IDXGIFactory1> factory;
    if (!factoryOf || FAILED(factoryOf(__uuidof(IDXGIFactory1),
                                       reinterpret_cast<void**>(factory.GetAddressOf()))))
      return false;
    ComPtr<IDXGIAdapter1> adapter;
    for (UINT a = 0; factory->EnumAdapters1(a, &adapter) != DXGI_ERROR_NOT_FOUND; ++a) {
      ComPtr<IDXGIOutput> output;
      for (UINT i = 0; adapter->EnumOutputs(i, &output) != DXGI_ERROR_NOT_FOUND; ++i) {
        DXGI_OUTPUT_DESC desc{};
        if (SUCCEEDED(output->GetDesc(&desc)) && desc.AttachedToDesktop &&
            Rect{desc.DesktopCoordinates.left, desc.DesktopCoordinates.top,
                 desc.DesktopCoordinates.right, desc.DesktopCoordinates.bottom} == display) {
          // A rotated output's image comes unrotated; GDI gives it the way it is shown.
          if (desc.Rotation != DXGI_MODE_ROTATION_IDENTITY &&
              desc.Rotation != DXGI_MODE_ROTATION_UNSPECIFIED)
            return false;
          return duplicate(adapter.Get(), output.Get());
        }
        output.Reset();
      }
      adapter.Reset();
    }
    return false;
  }

  bool duplicate(IDXGIAdapter1* adapter, IDXGIOutput* output) {
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                        D3D_FEATURE_LEVEL_10_0};
    const CreateDevice create = createDevice();
    // With an adapter given, the driver type must be "unknown".
    if (!create || FAILED(create(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr,
                                 D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 3, D3D11_SDK_VERSION,
                                 &device_, nullptr, &context_)))
      return false;
    ComPtr<IDXGIOutput1> output1;
    ComPtr<IDXGIOutput> held(output);
    return SUCCEEDED(held.As(&output1)) &&
           SUCCEEDED(output1->DuplicateOutput(device_.Get(), &dup_));
  }

  // One AcquireNextFrame: a new desktop image goes into the readable texture at once, so the
  // frame is released again before the next call. LastPresentTime 0 is an update of the pointer
  // only, which the captured image does not show.
  Seen look(std::chrono::milliseconds wait) override {
    if (!dup_) return Seen::failed;
    DXGI_OUTDUPL_FRAME_INFO info{};
    ComPtr<IDXGIResource> resource;
    const HRESULT hr = dup_->AcquireNextFrame(static_cast<UINT>(wait.count()), &info, &resource);
    if (hr == DXGI_ERROR_WAIT_TIMEOUT) return Seen::nothing;
    if (FAILED(hr)) {
      error_ = hr == DXGI_ERROR_ACCESS_LOST || hr == DXGI_ERROR_INVALID_CALL
                   ? "captura: duplicação perdida"
                   : "captura: " + hex(hr);
      // A mode change or the secure desktop: the capturer starts over.
      if (hr == DXGI_ERROR_ACCESS_LOST || hr == DXGI_ERROR_INVALID_CALL) dup_.Reset();
      return Seen::failed;
    }
    Seen seen = Seen::nothing;
    if (info.LastPresentTime.QuadPart != 0 || !staging_) {
      ComPtr<ID3D11Texture2D> frame;
      if (SUCCEEDED(resource.As(&frame)) && makeStaging(frame.Get())) {
        context_->CopyResource(staging_.Get(), frame.Get());
        seen = Seen::image;
        gather(info);
      } else {
        // The readable copy misses this image, so the next one's report alone would not cover
        // what changed since the last capture.
        dirty_.unknown();
      }
    }
    dup_->ReleaseFrame();
    return seen;
  }

  std::optional<std::vector<Rect>> takeDirty() override { return dirty_.take(); }

  Result<> copy(Rect display, std::vector<std::uint8_t>& into) override {
    if (!dup_) return Failure{"captura: duplicação perdida"};
    // The first image may take a moment to come; later, the readable texture holds the latest
    // image whatever this look finds.
    if (look(std::chrono::milliseconds(staging_ ? 0 : 200)) == Seen::failed) return Failure{error_};
    if (!staging_) return Failure{"captura: nenhuma imagem ainda"};

    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (const HRESULT hr = context_->Map(staging_.Get(), 0, D3D11_MAP_READ, 0, &mapped); FAILED(hr))
      return Failure{"captura: " + hex(hr)};
    const std::size_t w = static_cast<std::size_t>(display.width()),
                      h = static_cast<std::size_t>(display.height());
    const std::size_t rowBytes = std::min<std::size_t>(w, width_) * 4;
    // Zeroed only when the size changes: every round overwrites the rows the texture has.
    if (into.size() != w * h * 4 || w > width_ || h > height_) into.assign(w * h * 4, 0);
    for (std::size_t y = 0; y < h && y < height_; ++y)
      std::memcpy(into.data() + y * w * 4,
                  static_cast<const std::uint8_t*>(mapped.pData) + y * mapped.RowPitch, rowBytes);
    context_->Unmap(staging_.Get(), 0);
    return {};
  }

 private:
  // What the system reports changed in the image just acquired (all the images it accumulated
  // since the last acquire): the moves' sources and destinations, then the dirty rectangles. Both
  // are read into one buffer of the size the frame's information gives.
  void gather(const DXGI_OUTDUPL_FRAME_INFO& info) {
    if (info.TotalMetadataBufferSize == 0) {
      dirty_.unknown();
      return;
    }
    meta_.resize(info.TotalMetadataBufferSize);
    const UINT size = static_cast<UINT>(meta_.size());
    UINT used = 0;
    if (FAILED(dup_->GetFrameMoveRects(
            size, reinterpret_cast<DXGI_OUTDUPL_MOVE_RECT*>(meta_.data()), &used))) {
      dirty_.unknown();
      return;
    }
    const auto* moves = reinterpret_cast<const DXGI_OUTDUPL_MOVE_RECT*>(meta_.data());
    for (UINT i = 0; i < used / sizeof(DXGI_OUTDUPL_MOVE_RECT); ++i) {
      const RECT& to = moves[i].DestinationRect;
      const POINT from = moves[i].SourcePoint;
      dirty_.add({to.left, to.top, to.right, to.bottom});
      dirty_.add({from.x, from.y, from.x + (to.right - to.left), from.y + (to.bottom - to.top)});
    }
    if (FAILED(dup_->GetFrameDirtyRects(size, reinterpret_cast<RECT*>(meta_.data()), &used))) {
      dirty_.unknown();
      return;
    }
    const auto* rects = reinterpret_cast<const RECT*>(meta_.data());
    for (UINT i = 0; i < used / sizeof(RECT); ++i)
      dirty_.add({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
  }

  bool makeStaging(ID3D11Texture2D* frame) {
    D3D11_TEXTURE2D_DESC desc{};
    frame->GetDesc(&desc);
    if (staging_ && desc.Width == width_ && desc.Height == height_) return true;
    // A new readable copy holds nothing the last capture saw.
    dirty_.unknown();
    staging_.Reset();
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.SampleDesc = {1, 0};
    if (desc.Format != DXGI_FORMAT_B8G8R8A8_UNORM || FAILED(device_->CreateTexture2D(&desc, nullptr, &staging_)))
      return false;
    width_ = desc.Width;
    height_ = desc.Height;
    return true;
  }

  ComPtr<ID3D11Device> device_;
  ComPtr<ID3D11DeviceContext> context_;
  ComPtr<IDXGIOutputDuplication> dup_;
  ComPtr<ID3D11Texture2D> staging_;
  UINT width_ = 0, height_ = 0;
  std::string error_;  // the last failed look's
  DirtyArea dirty_;
  std::vector<std::uint8_t> meta_;  // the last image's moves, then its dirty rectangles
};

}  // namespace

std::unique_ptr<ScreenCopy> createDuplicationCopy(Rect display) {
  auto copy = std::make_unique<DuplicationCopy>();
  if (!copy->open(display)) return nullptr;
  return copy;
}

}  // namespace platform::win
