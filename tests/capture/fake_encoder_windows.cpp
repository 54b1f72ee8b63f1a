/*
 * Puts scripted COM objects in the place of the system's H.264 encoders, by patching their
 * enumeration and activation and overriding the class of the software one. Each transform reads
 * its behaviour from a shared, locked script and writes its calls and inputs back there. An input
 * is turned into outputs and events in the script, at once or later on a delivery thread; reading
 * an event gives the right to one input or output. A stream change takes the output type away, and
 * output resumes only after a new type is set.
 */
#include "tests/capture/fake_encoder.h"

#include <codecapi.h>
#include <wmcodecdsp.h>

#include "testkit/win/fake_transform.h"

namespace qn::test {

namespace {

using namespace win;

std::string_view property_name(const GUID& property) {
    for (auto [known, name] : {std::pair{CODECAPI_AVLowLatencyMode, "low latency"},
                               {CODECAPI_AVEncCommonRateControlMode, "rate control"},
                               {CODECAPI_AVEncCommonMeanBitRate, "bitrate"},
                               {CODECAPI_AVEncMPVGOPSize, "GOP"},
                               {CODECAPI_AVEncMPVDefaultBPictureCount, "B pictures"},
                               {CODECAPI_AVEncVideoForceKeyFrame, "keyframe"}})
        if (property == known)
            return name;
    return "unknown";
}

// A missing key leaves the 0 in place, so an attribute that was never set reads as off.
UINT32 number_in(IMFAttributes* attributes, const GUID& key) {
    UINT32 number = 0;
    attributes->GetUINT32(key, &number);
    return number;
}

std::string describe(IMFMediaType* type) {
    GUID subtype{};
    UINT64 size = 0, rate = 0;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    type->GetUINT64(MF_MT_FRAME_SIZE, &size);
    type->GetUINT64(MF_MT_FRAME_RATE, &rate);
    // The first field of a Media Foundation video subtype holds its four-character code, so its
    // bytes in memory read as "NV12" or "H264". The view points into the local GUID and must not
    // outlive it.
    std::string_view four_letters(reinterpret_cast<char*>(&subtype.Data1), 4);
    // Size and rate each pack two numbers in 64 bits, the first in the upper half: 50x20 is 50 <<
    // 32 | 20.
    return fmt::format("{} {}x{} {}/{}", four_letters, size >> 32, UINT32(size), rate >> 32, UINT32(rate));
}

/// What a transform sees of the picture when it reads it.
std::uint8_t top_left_luma(const mf::Sample& sample) {
    auto buffer = obtain<IMFMediaBuffer>(&IMFSample::GetBufferByIndex, sample, 0).value();
    // A sample in system memory has no DXGI surface. NV12 starts with the luma plane, so its first
    // byte is the top left pixel.
    auto surface = buffer.try_query<IMFDXGIBuffer>();
    if (!surface)
        return mf::sample_bytes(sample).value().at(0);
    auto texture = obtain<ID3D11Texture2D>(&IMFDXGIBuffer::GetResource, surface).value();
    d3d::Device d3d;
    texture->GetDevice(d3d.device.put());
    d3d.device->GetImmediateContext(d3d.context.put());
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    // The encoder's texture is read through a copy made for the CPU. `CopyResource` needs the same
    // size and format on both sides, hence the description taken from the source.
    auto staging = d3d::create_texture(d3d, description.Width, description.Height, description.Format).value();
    d3d.context->CopyResource(staging.get(), texture.get());
    return d3d::MappedTexture::read(d3d, staging).value().data()[0];
}

EncoderScript::Input input_in(const mf::Sample& sample) {
    EncoderScript::Input input{};
    sample->GetSampleTime(&input.time);
    sample->GetSampleDuration(&input.duration);
    auto buffer = obtain<IMFMediaBuffer>(&IMFSample::GetBufferByIndex, sample, 0).value();
    buffer->GetCurrentLength(&input.length);
    // The pointer is kept without a reference, so that the recorded input does not disturb tests
    // that count the references to the picture.
    if (auto surface = buffer.try_query<IMFDXGIBuffer>())
        input.texture = obtain<ID3D11Texture2D>(&IMFDXGIBuffer::GetResource, surface).value().get();
    else
        input.pixels = mf::sample_bytes(sample).value();
    // An empty buffer has no pixel to read; `ProcessInput` turns such an input away afterwards.
    if (input.length > 0)
        input.luma = top_left_luma(sample);
    return input;
}

// LUID is a plain Windows struct without a comparison of its own.
bool operator==(const LUID& first, const LUID& second) {
    return first.LowPart == second.LowPart && first.HighPart == second.HighPart;
}

UINT bind_flags_of(ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    return description.BindFlags;
}

/// Finishes pictures some time after their input, on a thread of its own, as a GPU does, and those it was given before
/// it is destroyed.
// Under Wine, a condition_variable_any that waited on the jthread's stop_token was seen to miss the stop now and then,
// and the join never returned; a flag under the mutex does not.
class Delivery {
public:
    // The flag is set under the mutex so that the thread cannot miss it between testing its
    // condition and going to sleep. The join then waits until the queue is empty, including the
    // delays still to run.
    ~Delivery() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_one();
        thread_.join();
    }

    // Work is finished in the order it was queued, not by due time: an entry with a short delay
    // still waits for a longer one ahead of it.
    void later(std::chrono::milliseconds delay, std::function<void()> finish) {
        std::lock_guard lock(mutex_);
        queue_.emplace_back(std::chrono::steady_clock::now() + delay, std::move(finish));
        changed_.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping, so what was queued before the
            // stop is still finished.
            if (queue_.empty())
                return;
            auto [due, finish] = std::move(queue_.front());
            queue_.pop_front();
            // Sleeping and finishing happen without the mutex, so `later` does not block meanwhile
            // and `finish` is free to take the script's lock.
            lock.unlock();
            std::this_thread::sleep_until(due);
            finish();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::function<void()>>> queue_;
    bool stopping_ = false;
    // Declared last because the thread starts at once and uses the mutex, the condition, the queue
    // and the flag, which must be constructed by then.
    std::thread thread_{[this] { run(); }};
};

// One transform, synchronous or asynchronous as the script says when it is made. What the encoder
// has been told, such as requests read, announcements read and stream information, is kept here;
// what is still to come stays in the script.
class FakeEncoder : public testkit::FakeTransform<ICodecAPI, IMFMediaEventGenerator, IMFShutdown> {
public:
    FakeEncoder(Locked<EncoderScript>& script, std::optional<LUID> adapter)
        : script_(script),
          asynchronous_(script.lock()->asynchronous),
          has_codec_api_(script.lock()->has_codec_api),
          adapter_(adapter) {
        // Each new transform uses up one of the count, so with 1 the next one is unaware and the
        // one after it is aware again.
        if (auto locked = script.lock(); locked->unaware > 0) {
            --locked->unaware;
            aware_ = false;
        }
        attributes->SetUINT32(MF_TRANSFORM_ASYNC, asynchronous_);
        attributes->SetUINT32(MF_SA_D3D11_AWARE, aware_);
        MFCreateAttributes(input_attributes_.put(), 1);
        if (auto bind_flags = script.lock()->bind_flags)
            input_attributes_->SetUINT32(MF_SA_D3D11_BINDFLAGS, bind_flags);
        // This reference keeps the object alive until `Shutdown` gives it back; an encoder that
        // forgets the call leaves a live fake behind.
        if (asynchronous_)
            AddRef(); // its event queue's, until it is shut down
    }

    HRESULT QueryInterface(REFIID id, void** object) override {
        bool of_asynchronous = id == __uuidof(IMFMediaEventGenerator) || id == __uuidof(IMFShutdown);
        // A synchronous transform has no event interfaces, and the codec properties can be hidden,
        // so the encoder meets the same failed queries as with a transform that lacks them.
        if ((of_asynchronous && !asynchronous_) || (id == IID_ICodecAPI && !has_codec_api_))
            return E_NOINTERFACE;
        return FakeTransform::QueryInterface(id, object);
    }

    HRESULT Shutdown() override {
        Release();
        return S_OK;
    }

    HRESULT SetValue(const GUID* property, VARIANT* value) override {
        // The request is noted before the script decides on the result, so it counts even when the
        // call is made to fail. It stays until the next input takes its answer.
        keyframe_next_ |= *property == CODECAPI_AVEncVideoForceKeyFrame;
        if (value->vt == VT_BOOL)
            return note("set {} {}", property_name(*property), value->boolVal == VARIANT_TRUE);
        EXPECT_EQ(value->vt, VT_UI4);
        return note("set {} {}", property_name(*property), value->ulVal);
    }

    // Only stream 0 exists. The copy's reference is detached, which leaves the caller with one of
    // its own to release.
    HRESULT GetInputStreamAttributes(DWORD stream, IMFAttributes** out) override {
        if (stream != 0)
            return MF_E_INVALIDSTREAMNUMBER;
        *out = Com(input_attributes_).detach();
        return S_OK;
    }

    HRESULT SetOutputType(DWORD, IMFMediaType* type, DWORD) override {
        output_type_ = Com<IMFMediaType>::share(type);
        // After a stream change that took the announcement back, accepting the new type is what
        // announces the held-back output again, once.
        if (std::exchange(announce_again_, false))
            script_.lock()->events.push_back(METransformHaveOutput);
        return note("output type {} bitrate {} profile {}", describe(type), number_in(type, MF_MT_AVG_BITRATE),
                    number_in(type, MF_MT_MPEG2_PROFILE));
    }

    HRESULT GetOutputAvailableType(DWORD, DWORD, IMFMediaType** type) override {
        *type = std::exchange(offered_type_, nullptr).detach();
        return S_OK;
    }

    // The parameter sets are added to a copy of the type, and only if the script puts them there.
    // Otherwise the call fails and the encoder has to find them in the stream.
    HRESULT GetOutputCurrentType(DWORD, IMFMediaType** type) override {
        auto header = script_.lock()->sequence_header;
        if (!output_type_ || header.empty())
            return MF_E_TRANSFORM_TYPE_NOT_SET;
        MFCreateMediaType(type);
        output_type_->CopyAllItems(*type);
        return (*type)->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, header.data(), header.size());
    }

    HRESULT SetInputType(DWORD, IMFMediaType* type, DWORD) override { return note("input type {}", describe(type)); }

    HRESULT GetOutputStreamInfo(DWORD, MFT_OUTPUT_STREAM_INFO* info) override {
        // What was reported is remembered, and `deliver` judges by it. A script changed later
        // therefore has no effect on samples until the encoder asks again.
        auto script = script_.lock();
        *info =
            stream_ = {script->provides_samples ? DWORD{MFT_OUTPUT_STREAM_PROVIDES_SAMPLES} : 0, script->buffer_size};
        return S_OK;
    }

    HRESULT ProcessMessage(MFT_MESSAGE_TYPE message, ULONG_PTR parameter) override {
        if (message == MFT_MESSAGE_SET_D3D_MANAGER)
            EXPECT_TRUE(Com<IUnknown>::share(reinterpret_cast<IUnknown*>(parameter)).try_query<IMFDXGIDeviceManager>());
        // Starting the stream drops events and outputs left from before and queues the first
        // requests. With `asks_for_input` off, none are queued.
        if (message == MFT_MESSAGE_NOTIFY_START_OF_STREAM) {
            auto script = script_.lock();
            script->events.assign(script->asks_for_input ? script->inputs_ahead : 0, METransformNeedInput);
            script->outputs.clear();
        }
        auto code = note("message {:x}", UINT(message));
        if (message != MFT_MESSAGE_SET_D3D_MANAGER)
            return code;
        // The message is recorded first, so a refused device still shows in the calls. An unaware
        // transform refuses any device, one on another adapter refuses the capture device, and a
        // transform without a stated adapter goes by the script alone.
        bool on_another_adapter = adapter_ && !(*adapter_ == FakeEncoders::capture_adapter());
        return !aware_ ? E_NOTIMPL : on_another_adapter ? E_INVALIDARG : code;
    }

    HRESULT GetEvent(DWORD flags, IMFMediaEvent** event) override {
        EXPECT_EQ(flags, DWORD{MF_EVENT_FLAG_NO_WAIT});
        auto script = script_.lock();
        if (script->events.empty())
            return MF_E_NO_EVENTS_AVAILABLE;
        auto type = script->events.front();
        script->events.pop_front();
        // Requests and announcements count from when the encoder reads them, not from when the
        // script queues them. An encoder that acts before reading the event is turned down.
        inputs_asked_ += type == METransformNeedInput;
        outputs_announced_ += type == METransformHaveOutput;
        return MFCreateMediaEvent(type, GUID_NULL, type == MEError ? script->error_status : S_OK, nullptr, event);
    }

    HRESULT ProcessInput(DWORD, IMFSample* sample, DWORD) override {
        // Each request that was read allows one input.
        if (asynchronous_ && inputs_asked_-- == 0)
            return MF_E_NOTACCEPTING;
        // Sharing the sample keeps it, and the texture in it, until the picture is finished,
        // however early the encoder lets go.
        Work work{mf::Sample::share(sample)};
        auto input = input_in(work.sample);
        auto asked_flags = script_.lock()->bind_flags;
        // All the bind flags that the input stream asked for must be on the texture, not just some
        // of them.
        if ((input.texture && (bind_flags_of(input.texture) & asked_flags) != asked_flags) || input.length == 0)
            return E_INVALIDARG;
        auto code = note("input");
        work.time = input.time;
        auto delay = take_answer(std::move(input), work);
        looking_ahead_.push_back(std::move(work));
        // With 0 inputs ahead the picture is finished right away. With 2, the first and second
        // wait, and the third input finishes the first. The delay used is that of the input that
        // has just come.
        for (auto ahead = script_.lock()->inputs_before_output; looking_ahead_.size() > ahead;) {
            finish_after(delay, std::move(looking_ahead_.front()));
            looking_ahead_.pop_front();
        }
        // Queued after the finishing step, so without a delay the announcement of an output comes
        // before the next request.
        if (auto script = script_.lock(); script->asks_for_input)
            script->events.push_back(METransformNeedInput);
        return code;
    }

    // An announced output stays announced across a stream change, unless the transform announces it again.
    HRESULT ProcessOutput(DWORD, DWORD, MFT_OUTPUT_DATA_BUFFER* output, DWORD*) override {
        if (!output_type_)
            return E_UNEXPECTED;
        auto script = script_.lock();
        // An asynchronous transform gives output only against an announcement that was read; a
        // synchronous one can be asked at any time.
        if (asynchronous_ && outputs_announced_ == 0)
            return script->unannounced_answer;
        // An announcement with nothing behind it is still used up, as `asynchronous_` counts as 1
        // in the subtraction.
        if (script->outputs.empty()) {
            outputs_announced_ -= asynchronous_;
            return MF_E_TRANSFORM_NEED_MORE_INPUT;
        }
        auto [bytes, time] = std::move(script->outputs.front());
        script->outputs.pop_front();
        // The caller has to release this collection after the call. The fake inside it is held
        // only by the collection, so a forgotten release leaves a live object.
        MFCreateCollection(&output->pEvents);
        output->pEvents->AddElement(testkit::make_fake<testkit::Fake<IUnknown>>().get());
        if (bytes == EncoderScript::stream_change) {
            // Moving the type out makes further calls for output fail until `SetOutputType`, and
            // `GetOutputAvailableType` hands the same type back as the new one.
            offered_type_ = std::move(output_type_);
            announce_again_ = asynchronous_ && script->announces_again;
            // The change itself had no event of its own. Normally the announcement stays and
            // serves the output behind it; here it is withdrawn, and `unannounced_answer` applies
            // until the renewed one is read.
            outputs_announced_ -= announce_again_;
            return MF_E_TRANSFORM_STREAM_CHANGE;
        }
        outputs_announced_ -= asynchronous_;
        return deliver(bytes, time, output->pSample);
    }

    HRESULT IsSupported(const GUID*) override { return E_NOTIMPL; }
    HRESULT IsModifiable(const GUID*) override { return E_NOTIMPL; }
    HRESULT GetParameterRange(const GUID*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT GetParameterValues(const GUID*, VARIANT**, ULONG*) override { return E_NOTIMPL; }
    HRESULT GetDefaultValue(const GUID*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT GetValue(const GUID*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT RegisterForEvent(const GUID*, LONG_PTR) override { return E_NOTIMPL; }
    HRESULT UnregisterForEvent(const GUID*) override { return E_NOTIMPL; }
    HRESULT SetAllDefaults() override { return E_NOTIMPL; }
    HRESULT SetValueWithNotify(const GUID*, VARIANT*, GUID**, ULONG*) override { return E_NOTIMPL; }
    HRESULT SetAllDefaultsWithNotify(GUID**, ULONG*) override { return E_NOTIMPL; }
    HRESULT GetAllSettings(IStream*) override { return E_NOTIMPL; }
    HRESULT SetAllSettings(IStream*) override { return E_NOTIMPL; }
    HRESULT SetAllSettingsWithNotify(IStream*, GUID**, ULONG*) override { return E_NOTIMPL; }
    HRESULT BeginGetEvent(IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
    HRESULT EndGetEvent(IMFAsyncResult*, IMFMediaEvent**) override { return E_NOTIMPL; }
    HRESULT QueueEvent(MediaEventType, REFGUID, HRESULT, const PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT GetShutdownStatus(MFSHUTDOWN_STATUS*) override { return E_NOTIMPL; }

private:
    template <class... Values>
    HRESULT note(fmt::format_string<Values...> format, Values&&... values) {
        // An asynchronous transform stays locked until its user sets the unlock attribute. Calls
        // before that fail and are not recorded.
        if (asynchronous_ && !number_in(attributes.get(), MF_TRANSFORM_ASYNC_UNLOCK))
            return MF_E_TRANSFORM_ASYNC_LOCKED;
        auto script = script_.lock();
        const auto& call = script->calls.emplace_back(fmt::format(format, std::forward<Values>(values)...));
        // The comparison is by prefix: "set" fails each property, "set bitrate" just that one. An
        // empty string begins every call, so it is excluded and means no failure.
        return !script->failing_call.empty() && call.starts_with(script->failing_call) ? E_ACCESSDENIED : S_OK;
    }

    /// A picture in the works. Its sample, and so its texture, are the transform's until it is finished.
    struct Work {
        mf::Sample sample;
        LONGLONG time = 0;
        std::vector<Bytes> outputs;
        bool marked = false; ///< its one slice is to show the picture
    };

    /// The outputs that the input is to give, and when.
    std::chrono::milliseconds take_answer(EncoderScript::Input input, Work& work) {
        auto script = script_.lock();
        script->inputs.push_back(std::move(input));
        // With no scripted answer left, one is made up and put in the queue, so both kinds leave
        // by the same path. It is an IDR slice for the first input or after a request, with
        // parameter sets in front unless the output type carries them, and a plain slice
        // otherwise.
        if (script->answers.empty()) {
            script->answers.push_back({hex(!keyframe_next_                   ? "000001 4102"
                                           : script->sequence_header.empty() ? "00000001 67AA 00000001 68BB 000001 6501"
                                                                             : "000001 6501")});
            work.marked = script->shows_pictures;
        }
        // A scripted answer uses up the keyframe request too, whatever it contains.
        keyframe_next_ = false;
        work.outputs = std::move(script->answers.front());
        script->answers.pop_front();
        return script->output_delay;
    }

    void finish_after(std::chrono::milliseconds delay, Work work) {
        // The copy in the closure holds the sample for the whole delay, since the picture is read
        // only when it is finished.
        if (delay > 0ms)
            delivery_.later(delay, [this, work] { finish(work); });
        else
            finish(std::move(work));
    }

    void finish(Work work) {
        // The pixel is read now, not at input, so a texture that was overwritten in the meantime
        // shows in the slice. This comes before the script is locked, which keeps the GPU copy out
        // of the lock.
        if (work.marked)
            work.outputs.back().push_back(top_left_luma(work.sample));
        auto script = script_.lock();
        for (auto& output : work.outputs)
            script->produce(std::move(output), work.time);
    }

    // The output carries the time of its input, as a transform copies it.
    HRESULT deliver(ByteView bytes, LONGLONG time, IMFSample*& sample) const {
        auto filled = mf::sample_from_bytes(bytes, time, 0).value();
        bool provides_samples = stream_.dwFlags != 0;
        // Exactly one side may bring the sample: the caller must pass none if the transform
        // provides them, and must pass one if it does not.
        if (provides_samples == (sample != nullptr))
            return E_INVALIDARG;
        if (provides_samples) {
            sample = filled.detach();
            return S_OK;
        }
        // The caller's buffer is measured against the size last reported to it, even when the
        // output itself would fit in less.
        auto buffer = obtain<IMFMediaBuffer>(&IMFSample::GetBufferByIndex, sample, 0).value();
        DWORD room = 0;
        buffer->GetMaxLength(&room);
        return room < stream_.cbSize ? MF_E_BUFFERTOOSMALL : filled->CopyToBuffer(buffer.get());
    }

    Locked<EncoderScript>& script_;
    const bool asynchronous_, has_codec_api_;
    const std::optional<LUID> adapter_;
    bool aware_ = true; ///< of Direct3D 11
    Com<IMFAttributes> input_attributes_;
    Com<IMFMediaType> output_type_, offered_type_;
    MFT_OUTPUT_STREAM_INFO stream_{};
    bool keyframe_next_ = true;
    int inputs_asked_ = 0, outputs_announced_ = 0;
    bool announce_again_ = false;
    std::deque<Work> looking_ahead_; ///< taken, and waiting for the later inputs that finishing them needs
    // Declared last, so it is destroyed first: its thread finishes the pending pictures and is
    // joined while the other members still exist.
    Delivery delivery_;
};

Com<IMFActivate> new_activation() {
    return obtain<IMFActivate>(MFCreateTransformActivate).value();
}

HRESULT make_encoder(Locked<EncoderScript>& script, REFIID id, void** object, std::optional<LUID> adapter = {}) {
    // The query gives the caller its own reference before the temporary one goes; if the query
    // fails, the caller gets no object.
    return testkit::make_fake<FakeEncoder>(script, adapter)->QueryInterface(id, object);
}

std::optional<LUID> adapter_of(IMFActivate* activation) {
    LUID adapter{};
    // An activation without the adapter attribute gives no adapter, which the transform treats as
    // no reason to refuse the device.
    if (FAILED(activation->GetBlob(encoder::enum_adapter_luid, reinterpret_cast<UINT8*>(&adapter), sizeof adapter,
                                   nullptr)))
        return std::nullopt;
    return adapter;
}

} // namespace

FakeEncoders::FakeEncoders(UINT32 hardware_count)
    : software_class_(CLSID_CMSH264EncoderMFT,
                      [this](REFIID id, void** object) { return make_encoder(software, id, object); }),
      enumeration_([=, this](GUID category, UINT32 flags, auto* input, auto* output, auto*** found, UINT32* count) {
          EXPECT_TRUE(category == MFT_CATEGORY_VIDEO_ENCODER && input->guidSubtype == MFVideoFormat_NV12 &&
                      output->guidSubtype == MFVideoFormat_H264);
          EXPECT_EQ(flags, 0x44u);
          return list(*count = hardware_count, found);
      }),
      activation_(new_activation().get(), [this](auto* chosen, REFIID id, void** object) {
          // Counted before the failure below, so a failed activation is included. With adapters
          // given, the first encoder activates like the rest.
          ++activations;
          if (adapters_.empty() && chosen == listed.front().get())
              return E_FAIL;
          return make_encoder(hardware, id, object, adapter_of(chosen));
      }) {}

// The delegated constructor has installed the hooks by the time the adapters are stored. That is
// enough, because the hooks read `adapters_` when they are called, not when they are made.
FakeEncoders::FakeEncoders(std::vector<LUID> adapters) : FakeEncoders(UINT32(adapters.size())) {
    adapters_ = std::move(adapters);
}

// Adapter 0 in DXGI's order is taken as the capture's.
LUID FakeEncoders::capture_adapter() {
    auto adapter =
        obtain<IDXGIAdapter1>(&IDXGIFactory1::EnumAdapters1, obtain<IDXGIFactory1>(CreateDXGIFactory1).value(), 0);
    DXGI_ADAPTER_DESC1 description{};
    adapter.value()->GetDesc1(&description);
    return description.AdapterLuid;
}

HRESULT FakeEncoders::list(UINT32 count, IMFActivate*** found) {
    listed.resize(count);
    *found = static_cast<IMFActivate**>(CoTaskMemAlloc(count * sizeof(IMFActivate*)));
    for (UINT32 i = 0; i < count; ++i) {
        // A new activation replaces the one of an earlier enumeration, while `listed` keeps a
        // reference for the tests to inspect. The entry in the returned array gets a reference of
        // its own, which the caller releases along with the array.
        listed[i] = new_activation();
        if (i < adapters_.size())
            listed[i]->SetBlob(encoder::enum_adapter_luid, reinterpret_cast<const UINT8*>(&adapters_[i]),
                               sizeof adapters_[i]);
        (*found)[i] = Com(listed[i]).detach();
    }
    return S_OK;
}

} // namespace qn::test
