#pragma once
// A composition over made-up frames held in memory (read through a cache
// whose reader takes them from a table), with a processor and a prefetcher
// of its own, a shell that records message boxes and a main-thread queue the
// test drains.

#include "synthetic_sequence.h"
#include <gtest/gtest.h>
#include "test_support.h"

#include "sv/model/app_message.h"
#include "sv/model/composition.h"
#include "sv/model/messages.h"
#include "sv/model/segment.h"
#include "sv/track/image_cache.h"
#include "sv/track/prefetcher.h"
#include "sv/track/processor.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace track_test {

class RecordingShell : public SV::Shell {
public:
    SV::MessageAnswer ShowMessage(const std::string& text, SV::MessageIcon icon, SV::MessageButtons) override
    {
        boxes.push_back(text);
        icons.push_back(icon);
        return SV::MessageAnswer::Ok;
    }
    std::vector<std::string> boxes;
    std::vector<SV::MessageIcon> icons;
};

// Records the processing status of a segment each time it changes.
class StatusLog : public SV::EventSink {
public:
    explicit StatusLog(SVSegment* s) : segment(s) {}
    void Raise(int event) override
    {
        if (event == SVSegment::StateChanged)
            statuses.push_back(segment->GetQueued());
    }
    SVSegment* segment;
    std::vector<int> statuses;
};

// Frames in memory by file name; a name can be held at a gate or fail.
class FrameStore {
public:
    SV::Cache::Reader Function()
    {
        return [this](const std::string& name, SV::ImageBuffer& image) { Read(name, image); };
    }
    void Read(const std::string& name, SV::ImageBuffer& image)
    {
        Gate* gate = nullptr;
        const SV::ImageBuffer* source = nullptr;
        bool fail = false;
        {
            std::lock_guard<std::mutex> g(m_);
            ++reads[name];
            auto gi = gates_.find(name);
            if (gi != gates_.end())
                gate = gi->second;
            auto fi = frames_.find(name);
            if (fi != frames_.end())
                source = &fi->second;
            fail = failing_.count(name) != 0;
        }
        if (gate) {
            arrived.Arrive();
            gate->Wait();
        }
        if (fail || !source)
            throw std::runtime_error("cannot read " + name);
        image = *source;
    }
    void Add(const std::string& name, SV::ImageBuffer image)
    {
        std::lock_guard<std::mutex> g(m_);
        frames_[name] = std::move(image);
    }
    void Hold(const std::string& name, Gate* gate)
    {
        std::lock_guard<std::mutex> g(m_);
        gates_[name] = gate;
    }
    void Fail(const std::string& name)
    {
        std::lock_guard<std::mutex> g(m_);
        failing_.insert(name);
    }
    int Reads(const std::string& name)
    {
        std::lock_guard<std::mutex> g(m_);
        return reads[name];
    }

    Counter arrived;

private:
    std::mutex m_;
    std::map<std::string, SV::ImageBuffer> frames_;
    std::map<std::string, Gate*> gates_;
    std::set<std::string> failing_;
    std::map<std::string, int> reads;
};

// Records the names the processor asks it for, and reads nothing; with
// each name, how many reads the cache had started by then.
class RecordingPrefetcher : public SV::CPrefetcher {
public:
    explicit RecordingPrefetcher(SV::Cache* cache) : SV::CPrefetcher(cache, false), cache_(cache) { Start(true); }
    ~RecordingPrefetcher() override { Stop(); }
    void Request(const std::string& name) override
    {
        const std::uint64_t reads = cache_->GetStats().reads;
        std::lock_guard<std::mutex> g(m_);
        requested.push_back(name);
        reads_before.push_back(reads);
    }
    std::vector<std::string> Requested()
    {
        std::lock_guard<std::mutex> g(m_);
        return requested;
    }
    std::vector<std::uint64_t> ReadsBefore()
    {
        std::lock_guard<std::mutex> g(m_);
        return reads_before;
    }

private:
    SV::Cache* cache_;
    std::mutex m_;
    std::vector<std::string> requested;
    std::vector<std::uint64_t> reads_before;
};

// "Fastest" with a few refinement steps: quick, for tests of the pipeline
// rather than of the estimation.
inline segm::TrackingParams FastestParams(int iterations = 3)
{
    segm::TrackingParams p = segm::ParamDefaults();
    p.MotionEstimation = segm::Fastest;
    p.OpticFlowIterations = iterations;
    return p;
}

inline std::string FrameName(int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "/synth/f%03d.bmp", i);
    return text;
}

struct World {
    SV::MainThreadQueue messages;
    RecordingShell shell;
    SV::ModelServices services;
    std::unique_ptr<SVComp> comp;
    std::vector<std::unique_ptr<StatusLog>> logs;
    FrameStore store;
    SV::Cache cache{store.Function()};
    RecordingPrefetcher prefetcher{&cache};
    // The one that reads and converts ahead, when asked for.
    std::unique_ptr<SV::CPrefetcher> reading_prefetcher;
    std::unique_ptr<SV::Processor> processor;
    std::uint32_t width = 0, height = 0;

    // threads: of the estimation's pool (1: the processing thread alone);
    // read_ahead: the processor is fed by a prefetcher that reads and
    // converts the frames (else by one that only records the requests).
    explicit World(unsigned threads = 1, bool read_ahead = false)
    {
        SV::Processor::Options options;
        options.cache = &cache;
        options.prefetcher = &prefetcher;
        if (read_ahead) {
            reading_prefetcher = std::make_unique<SV::CPrefetcher>(&cache);
            options.prefetcher = reading_prefetcher.get();
        }
        options.threads = threads;
        processor = std::make_unique<SV::Processor>(options);
        cache.SetQuotaBytes(std::uint64_t(64) << 20);
        services.shell = &shell;
        services.processor = processor.get();
        comp = std::make_unique<SVComp>(services);
        SetComposition(comp.get());
        SV::SetAppMessageQueue(&messages);
    }
    ~World()
    {
        processor->StopAll();
        processor->Stop();
        messages.Drain();
        SV::SetAppMessageQueue(nullptr);
        comp.reset();
        SetComposition(nullptr);
    }

    // count frames of the texture moved by motion, keyed at key.
    void MakeFrames(int count, int key, const synth::Motion& motion, std::uint32_t w, std::uint32_t h,
                    double noise = 1.0, std::uint32_t seed = 7)
    {
        width = w;
        height = h;
        const synth::Texture texture(w, h, 32, seed);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(FrameName(i));
            store.Add(names.back(), synth::RenderFrame(texture, Truth(motion, i - key), w, h, noise,
                                                       seed * 1000 + std::uint32_t(i)));
        }
        comp->StoreFrames(names, w, h);
    }

    types::affine Truth(const synth::Motion& motion, int offset) const
    {
        return synth::TruthAt(motion, offset, (width - 1) / 2.0, (height - 1) / 2.0);
    }

    // A segment keyed at key over [first, last) with a rectangular mask.
    SVSegment* AddSegment(int key, int first, int last, const segm::TrackingParams& params, int x0, int y0, int x1,
                          int y1)
    {
        auto* s = new SVSegment(comp.get(), key);
        img::Bitmap mask(width, height);
        mask.Fill(false);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                mask.Set(std::uint32_t(x), std::uint32_t(y), true);
        s->SetMask(mask);
        s->SetParams(params);
        {
            SVComp::ActiveSegmentGuard guard(*comp);
            guard.GetSegmentList().push_back(s);
        }
        s->SetTimeSpan(first, last);
        logs.push_back(std::make_unique<StatusLog>(s));
        s->SetEventSink(logs.back().get());
        return s;
    }

    std::vector<int>& Statuses(SVSegment* s)
    {
        for (auto& l : logs)
            if (l->segment == s)
                return l->statuses;
        throw std::logic_error("no log");
    }

    // Queues the segment (as the model does) and runs the main thread's
    // messages until the processor has finished everything.
    void Run(SVSegment* s)
    {
        ASSERT_TRUE(s->Process());
        Finish();
    }
    void Finish()
    {
        while (!processor->WaitIdle(std::chrono::milliseconds(5)))
            messages.Drain();
        messages.Drain();
    }
};

} // namespace track_test
