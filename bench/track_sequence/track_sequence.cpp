// Tracks one segment through an image sequence on the processing thread,
// exactly as the program does (processor, prefetcher, image cache, messages
// to the main thread), and prints each frame's transformation and the time
// it took.
//
//   track_sequence SEQUENCE KEY MASK [options]
//     SEQUENCE   a ".ais" list file or one frame of a numbered series
//     KEY        the key frame (index into the sequence)
//     MASK       an image of the frame size; pixels brighter than mid-grey
//                are inside
//     --model affine|translation|rigid|rigid-scale   (affine)
//     --method fastest|fast|normal|intensive          (normal)
//     --first N --last N   the time span (the whole sequence)
//     --pitch N            reference frame pitch (7)
//     --profile-method N   the profile method of the block estimation (1)
//     --threads N          threads of the estimation, 0 for all (0)
//     --hex 1              also print every transformation exactly
//
//     --synthetic MOTION   the sequence was made by --synthesize with that
//                          motion: print the mean corner error of the mask's
//                          box against the known motion
//
//   track_sequence --synthesize FOLDER [--width W --height H --frames N
//                  --mask-width W --mask-height H --motion MOTION]
//     writes a synthetic sequence with known motion (frame_0000.bmp ...),
//     its mask (mask.bmp) and prints the command that tracks it. MOTION is
//     translation, rigid, rigid-scale or affine (affine).

#include "imglib/image_file.h"
#include "sv/model/app_message.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"
#include "sv/render/sequence_list.h"
#include "sv/track/image_cache.h"
#include "sv/track/prefetcher.h"
#include "sv/track/processor.h"
#include "mswin/timing.h"
#include "tests/sv/track/synthetic_sequence.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::map<std::string, std::string> named;
    std::vector<std::string> positional;

    std::string Get(const std::string& name, const std::string& fallback) const
    {
        auto it = named.find(name);
        return it == named.end() ? fallback : it->second;
    }
    int Int(const std::string& name, int fallback) const { return std::stoi(Get(name, std::to_string(fallback))); }
};

Options Parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                throw std::runtime_error("missing value of " + a);
            o.named[a.substr(2)] = argv[++i];
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

synth::Motion MotionNamed(const std::string& name)
{
    if (name == "translation")
        return synth::TranslationMotion();
    if (name == "rigid")
        return synth::RigidMotion();
    if (name == "rigid-scale")
        return synth::RigidScaleMotion();
    if (name == "affine")
        return synth::AffineMotion();
    throw std::runtime_error("unknown synthetic motion " + name);
}

int Synthesize(const Options& o)
{
    const std::string folder = o.Get("synthesize", ".");
    const auto w = std::uint32_t(o.Int("width", 1920)), h = std::uint32_t(o.Int("height", 1080));
    const int frames = o.Int("frames", 60);
    const auto mw = std::uint32_t(o.Int("mask-width", 480)), mh = std::uint32_t(o.Int("mask-height", 360));
    const int key = frames / 2;
    const std::string motion_name = o.Get("motion", "affine");
    const synth::Motion motion = MotionNamed(motion_name);
    const synth::Texture texture(w, h, 32, 11);
    img::DefaultWriter writer;
    for (int i = 0; i < frames; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%04d.bmp", i);
        const auto t = synth::TruthAt(motion, i - key, (w - 1) / 2.0, (h - 1) / 2.0);
        writer.Write(folder + name, "bmp", synth::RenderFrame(texture, t, w, h, 1.0, 1000u + std::uint32_t(i)),
                     false);
    }
    img::ImageBuffer<img::Bgra> mask(w, h, 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool in = x >= (w - mw) / 2 && x < (w + mw) / 2 && y >= (h - mh) / 2 && y < (h + mh) / 2;
            mask.At(x, y) = in ? img::Bgra{255, 255, 255, 255} : img::Bgra{0, 0, 0, 255};
        }
    writer.Write(folder + "/mask.bmp", "bmp", mask, false);
    std::printf("track_sequence %s/frame_0000.bmp %d %s/mask.bmp --synthetic %s\n", folder.c_str(), key,
                folder.c_str(), motion_name.c_str());
    return 0;
}

img::Bitmap ReadMask(const std::string& file, unsigned width, unsigned height)
{
    img::ImageBuffer<img::Bgra> image;
    img::DefaultReader().Read(file, image);
    if (image.width != width || image.height != height)
        throw std::runtime_error("mask " + file + " is " + std::to_string(image.width) + "x" +
                                 std::to_string(image.height) + ", the frames are " + std::to_string(width) + "x" +
                                 std::to_string(height));
    img::Bitmap mask(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const img::Bgra p = image.At(x, y);
            mask.Set(x, y, int(p.r) + p.g + p.b > 3 * 127);
        }
    return mask;
}

segm::TrackingParams ParamsFrom(const Options& o)
{
    segm::TrackingParams p = segm::ParamDefaults();
    const std::map<std::string, segm::TransformClass> models = {
        {"affine", segm::Affine}, {"translation", segm::Translation}, {"rigid", segm::Rigid},
        {"rigid-scale", segm::RigidScale}};
    const std::map<std::string, segm::MotionEstimation> methods = {
        {"fastest", segm::Fastest}, {"fast", segm::Fast}, {"normal", segm::Normal}, {"intensive", segm::Intensive}};
    const std::string model = o.Get("model", "affine"), method = o.Get("method", "normal");
    if (!models.count(model))
        throw std::runtime_error("unknown motion model " + model);
    if (!methods.count(method))
        throw std::runtime_error("unknown estimation method " + method);
    p.MotionModel = models.at(model);
    p.MotionEstimation = methods.at(method);
    p.MaskGenerationPitch = unsigned(o.Int("pitch", 7));
    p.ProfileMethod = o.Int("profile-method", p.ProfileMethod);
    return p;
}

// The phases of the job from the segment's timing tree: calls and wall time.
void PrintTiming(const mswin::timing_node& node, int depth)
{
    const double ms = 1000.0 * double(node.subtree_count) / double(mswin::counter_frequency());
    if (depth > 0)
        std::printf("%*s%-24s %6u calls %10.1f ms\n", 2 * depth, "", node.name.c_str(), node.calls_count, ms);
    for (const auto& [name, child] : node.children)
        PrintTiming(*child, depth + 1);
}

// The best of several copies of one frame of 32-bit pixels, in ms: the
// yardstick the per-frame time is given against, measured in the same run
// so that the load of the machine weighs on both alike.
double FrameCopyMs(std::size_t width, std::size_t height)
{
    const std::size_t bytes = width * height * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    double best = 0;
    for (int i = 0; i < 20; ++i) {
        from[std::size_t(i) % bytes] = static_cast<unsigned char>(i);
        const auto t0 = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (i == 0 || ms < best)
            best = ms;
    }
    volatile unsigned char sink = to[bytes / 2];
    (void)sink;
    return best;
}

// Records when each frame's transformation reached the main thread.
class FrameClock : public SV::EventSink {
public:
    explicit FrameClock(SVSegment* s) : segment_(s), last_(Clock::now()) {}
    // Also print each transformation exactly (hexadecimal floating point),
    // for comparing runs bit for bit.
    bool hex = false;
    void Raise(int event) override
    {
        if (event != SVSegment::DataSpanChanged)
            return;
        const My::Span span = segment_->GetDataSpan();
        const int frame = span.first < first_ ? span.first : span.last - 1;
        first_ = span.first;
        const auto now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
        last_ = now;
        const types::affine t = segment_->GetTransformAt(frame);
        std::printf("frame %5d  %10.4f %10.4f %9.6f %9.6f %9.6f %9.6f  %8.2f ms\n", frame, t.x, t.y, t.xx, t.xy,
                    t.yx, t.yy, ms);
        if (hex)
            std::printf("exact %5d  %a %a %a %a %a %a\n", frame, t.x, t.y, t.xx, t.xy, t.yx, t.yy);
        total_ms += ms;
        ++frames;
    }
    void Start(int key)
    {
        first_ = key;
        last_ = Clock::now();
    }
    double total_ms = 0;
    int frames = 0;

private:
    SVSegment* segment_;
    int first_ = 0;
    Clock::time_point last_;
};

// Mean distance between where the tracked and the known motion put the
// corners of the mask's bounding box, over every tracked frame.
void PrintCornerError(SVSegment& segment, const synth::Motion& motion, int key, const SV::FrameSize& size)
{
    const img::Bitmap& mask = segment.GetMask();
    std::uint32_t x0 = mask.width, y0 = mask.height, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < mask.height; ++y)
        for (std::uint32_t x = 0; x < mask.width; ++x)
            if (mask.Get(x, y)) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    const My::Span span = segment.GetDataSpan();
    double sum = 0, worst = 0;
    int count = 0;
    for (int f = span.first; f < span.last; ++f) {
        if (f == key)
            continue;
        const types::affine truth = synth::TruthAt(motion, f - key, (size.width - 1) / 2.0, (size.height - 1) / 2.0);
        const double e = synth::CornerError(segment.GetTransformAt(f), truth, x0, y0, x1, y1);
        sum += e;
        worst = std::max(worst, e);
        ++count;
    }
    if (count > 0)
        std::printf("mean corner error %.4f px, worst %.4f px over %d frames\n", sum / count, worst, count);
}

int Track(const Options& o)
{
    if (o.positional.size() != 3)
        throw std::runtime_error("usage: track_sequence SEQUENCE KEY MASK [options]");
    std::vector<std::string> frames;
    SV::FrameSize size;
    SV::ImageList::Load(o.positional[0], frames, size);
    if (frames.empty())
        throw std::runtime_error("no images in sequence");
    const int key = std::stoi(o.positional[1]);
    if (key < 0 || key >= int(frames.size()))
        throw std::runtime_error("key frame outside the sequence");

    SV::TheCache().SetQuota(0.5);
    SV::Processor::Options popts;
    popts.threads = unsigned(o.Int("threads", 0));
    SV::Processor processor(popts);

    SV::MainThreadQueue messages;
    SV::SetAppMessageQueue(&messages);
    SV::ModelServices services;
    services.processor = &processor;
    {
        SVComp comp(services);
        SetComposition(&comp);
        comp.StoreFrames(frames, unsigned(size.width), unsigned(size.height));
        auto* segment = new SVSegment(&comp, key);
        segment->SetMask(ReadMask(o.positional[2], unsigned(size.width), unsigned(size.height)));
        segment->SetParams(ParamsFrom(o));
        {
            SVComp::ActiveSegmentGuard guard(comp);
            guard.GetSegmentList().push_back(segment);
        }
        segment->SetTimeSpan(o.Int("first", 0), o.Int("last", int(frames.size())));
        FrameClock clock(segment);
        clock.hex = o.named.count("hex") != 0;
        segment->SetEventSink(&clock);
        std::printf("%zu frames of %dx%d, key frame %d, %u estimation threads\n", frames.size(), size.width,
                    size.height, key, popts.threads);
        const double copy_before = FrameCopyMs(std::size_t(size.width), std::size_t(size.height));
        clock.Start(key);
        const auto began = Clock::now();
        if (!segment->Process())
            throw std::runtime_error("nothing to track (or the mask is empty or full)");
        while (segment->IsQueued()) {
            messages.WaitForMessage(std::chrono::milliseconds(100));
            messages.Drain();
        }
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        if (clock.frames > 0) {
            const double per_frame = clock.total_ms / clock.frames;
            const double copy = std::min(copy_before, FrameCopyMs(std::size_t(size.width), std::size_t(size.height)));
            std::printf("%d frames in %.1f ms: %.2f ms per frame\n", clock.frames, wall, per_frame);
            std::printf("copy of one %dx%d frame of 32-bit pixels %.3f ms: a frame takes %.1f copies\n", size.width,
                        size.height, copy, per_frame / copy);
        }
        segment->SetEventSink(nullptr);
        processor.Stop();
        PrintTiming(*segment->GetTimingTree().root, 0);
        if (o.named.count("synthetic"))
            PrintCornerError(*segment, MotionNamed(o.Get("synthetic", "affine")), key, size);
        messages.Drain();
        SetComposition(nullptr);
    }
    SV::SetAppMessageQueue(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // The worker's errors, which the program shows in a message box.
        mswin::set_work_thread_reporter([](const char* text) { std::fprintf(stderr, "error: %s\n", text); });
        const Options o = Parse(argc, argv);
        const int result = o.named.count("synthesize") ? Synthesize(o) : Track(o);
        SV::ShutdownTracking();
        return result;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "track_sequence: %s\n", e.what());
        return 1;
    }
}
