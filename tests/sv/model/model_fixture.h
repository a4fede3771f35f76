#pragma once
// Stand-ins for the composition's neighbours: a shell with scripted message
// box answers, a preview view, a mask editor, a property panel, image
// headers by file name, and an integer-shift mask warper; plus a composition
// over a made-up frame list.

#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "sv/model/app_message.h"
#include "sv/model/composition.h"
#include "sv/model/messages.h"
#include "sv/model/services.h"

namespace model_test {

class FakeShell : public SV::Shell {
public:
    // The buttons offered are not kept, so a test can check the text and icon of a box but not its
    // choices.
    struct Box {
        std::string text;
        SV::MessageIcon icon;
    };
    SV::MessageAnswer ShowMessage(const std::string& text, SV::MessageIcon icon, SV::MessageButtons) override
    {
        // Recorded before the answer is chosen, so a box shows up in the list even when nobody
        // scripted a reply.
        boxes.push_back({text, icon});
        // Answers are used up in the order they were pushed. With none left the reply is Ok, so a
        // test that wants a refusal must queue Cancel before the call that asks.
        if (answers.empty())
            return SV::MessageAnswer::Ok;
        SV::MessageAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void EnableCompositionMenus(bool enable) override { menus_enabled = enable; }
    void OpenProjectCommand(const std::string& file) override { opened.push_back("project " + file); }
    void OpenSequenceCommand(const std::string& file) override { opened.push_back("sequence " + file); }
    void SetBusy(bool b) override { busy = b; }
    void UpdateTitle() override { ++titles; }
    void SetHistoryMenus(const std::vector<std::string>& u, const std::vector<std::string>& r) override
    {
        undo_watch = u;
        redo_watch = r;
    }
    int OverlayAlignmentPreference() const override { return alignment_preference; }
    int OverlayAlphaPreference() const override { return alpha_preference; }

    std::vector<Box> boxes;
    std::deque<SV::MessageAnswer> answers;
    // Projects and sequences share one list with a prefix to tell them apart, so the order between
    // the two kinds can be checked too.
    std::vector<std::string> opened;
    std::vector<std::string> undo_watch, redo_watch;
    bool menus_enabled = false;
    bool busy = false;
    int titles = 0;
    int alignment_preference = 1;
    int alpha_preference = 1;
};

class FakeView : public SV::PreviewView {
public:
    void Redraw() override { ++redraws; }
    void SetPlayMode(int mode) override { play_mode = mode; }
    int GetPlayMode() const override { return play_mode; }
    bool IsIdle() const override { return idle; }
    int GetInterpolation() const override { return 0; }

    int redraws = 0;
    int play_mode = 0;
    // Set by the test; no call from the model changes it. False makes the view look busy.
    bool idle = true;
};

class FakeEditor : public SV::MaskEditor {
public:
    SVSegment* GetEditedSegment() const override { return edited; }
    void Attach(SVSegment* s) override { edited = s; }
    void Detach() override { edited = nullptr; }
    void Reload() override { ++reloads; }

    // Not owned; it is the pointer last passed to Attach, or null after Detach.
    SVSegment* edited = nullptr;
    int reloads = 0;
};

class FakePanel : public SV::PropertyPanel {
public:
    void SetCaption(const std::string& c) override { caption = c; }
    void Show(const SV::PropertyTarget& t) override { shown = t; }
    void Refresh() override { ++refreshes; }

    std::string caption;
    SV::PropertyTarget shown;
    int refreshes = 0;
};

// Headers by file name: "wxh" in the name gives that size ("a_720x576.png"),
// "alpha" in the name gives 32 bits; a name containing "missing" cannot be
// read.
class FakeImages : public SV::ImageInfoSource {
public:
    SV::FrameInfo ReadImageInfo(const std::vector<std::string>& files) override
    {
        // Only the first file is looked at and it stands for the whole sequence; an empty list
        // makes at() throw std::out_of_range.
        const std::string& name = files.at(0);
        if (name.find("missing") != std::string::npos)
            throw std::runtime_error("could not read file: " + name);
        SV::FrameInfo info{width, height, name.find("alpha") != std::string::npos};
        const auto x = name.find('x');
        const auto u = name.find('_');
        // The size lies between the first underscore and the first x, which must come after it. In
        // "/o/still_800x600_alpha.png" the width is read from "800" and the height from
        // "600_alpha.png", where stoul stops at the underscore. An x after the underscore without
        // digits before it makes stoul throw, so other names should avoid that pattern.
        if (u != std::string::npos && x != std::string::npos && x > u) {
            info.width = static_cast<unsigned>(std::stoul(name.substr(u + 1, x - u - 1)));
            info.height = static_cast<unsigned>(std::stoul(name.substr(x + 1)));
        }
        return info;
    }
    // The size given to names that carry none; a test changes it before loading frames to get a
    // composition of another size.
    unsigned width = 64, height = 48;
};

// Whole-number translations only (what the tests give it).
class ShiftWarper : public SV::MaskWarper {
public:
    void Warp(const types::basic_affine<double>& t, const img::Bitmap& src, img::Bitmap& dst, bool) override
    {
        const int dx = static_cast<int>(t.x), dy = static_cast<int>(t.y);
        // Clears the target first, so pixels whose source lies outside src stay false. For the
        // same reason src and dst must be different bitmaps.
        dst.Fill(false);
        for (std::uint32_t y = 0; y < dst.height; ++y)
            for (std::uint32_t x = 0; x < dst.width; ++x) {
                // Works backwards from the target pixel: with a shift of (2, 0), target (5, 4)
                // reads source (3, 4). Signed arithmetic is needed because the source position can
                // be negative.
                const long sx = static_cast<long>(x) - dx, sy = static_cast<long>(y) - dy;
                if (sx >= 0 && sy >= 0 && sx < long(src.width) && sy < long(src.height))
                    dst.Set(x, y, src.Get(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy)));
            }
    }
};

class EventLog : public SV::EventSink {
public:
    void Raise(int event) override { events.push_back(event); }
    std::vector<int> events;
};

inline std::vector<std::string> frame_names(int n, const std::string& stem = "/shots/take_")
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(stem + std::to_string(100 + i) + ".tga");
    return names;
}

// A composition with its stand-ins; LoadFrames gives it n frames of 64 x 48.
struct World {
    FakeShell shell;
    FakeView view;
    FakeEditor editor;
    FakePanel panel;
    FakeImages images;
    ShiftWarper warper;
    // Holds plain pointers to the members above, so the composition must not outlive them.
    SV::ModelServices services;
    std::unique_ptr<SVComp> comp;

    explicit World(SV::ProcessingQueue* processor = nullptr)
    {
        services.shell = &shell;
        services.view = &view;
        services.editor = &editor;
        services.properties = &panel;
        services.images = &images;
        services.warper = &warper;
        services.processor = processor;
        comp = std::make_unique<SVComp>(services);
        SetComposition(comp.get());
    }
    ~World()
    {
        comp.reset();
        SetComposition(nullptr);
    }
    void LoadFrames(int n) { comp->LoadSequence(frame_names(n)); }

    // A segment keyed at key with the time span [first, last), put at the
    // end of the list (no undo step).
    SVSegment* AddSegment(int key, int first, int last)
    {
        auto* s = new SVSegment(comp.get(), key);
        // The mask takes the composition's present size, so load frames before calling this. Pixel
        // (3, 4) is the one that is set.
        img::Bitmap mask(comp->GetWidth(), comp->GetHeight());
        mask.Fill(false);
        mask.Set(3, 4, true);
        s->SetMask(mask);
        {
            // The inner block ends the guard's life before SetTimeSpan is called on the segment,
            // which is by then in the list.
            SVComp::ActiveSegmentGuard guard(*comp);
            guard.GetSegmentList().push_back(s);
        }
        s->SetTimeSpan(first, last);
        return s;
    }
};

// A live overlay of n frames with alpha.
inline std::vector<std::string> live(int n, const std::string& stem = "/o/alpha_64x48_")
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(stem + std::to_string(i) + ".png");
    return names;
}

// Forward data: forward[0] = identity, then the given transformations.
inline SVSegmentDataPtr make_data(const std::vector<types::affine>& backward, const std::vector<types::affine>& forward)
{
    auto d = std::make_shared<SVSegmentData>();
    d->backward = backward;
    // Forward ends up one longer than the list passed in: two given transformations land at
    // indices 1 and 2. Backward is taken as it is, with no identity in front.
    d->forward.assign(1, types::affine());
    d->forward.insert(d->forward.end(), forward.begin(), forward.end());
    return d;
}

} // namespace model_test
