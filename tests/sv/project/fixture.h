#pragma once
// Temporary folders with small frame files, and project records with every
// item away from its default, for the project file tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imglib/image_file.h"
#include "sv/project/project_record.h"

namespace project_test {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_bytes(const fs::path& file, const std::string& text)
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A fresh folder under the test binary's directory, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::path(SV_TEST_BINARY_DIR) / "tmp" / (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

private:
    fs::path path_;
};

// count BMP files of width x height named <stem>0.bmp ... in folder.
inline std::vector<std::string> make_frames(const fs::path& folder, const std::string& stem, int count,
                                            unsigned width = 13, unsigned height = 5)
{
    fs::create_directories(folder);
    img::ImageBuffer<img::Bgra> image(width, height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            image.rows[y][x] = img::Bgra{static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 40), 7, 255};
    std::vector<std::string> files;
    img::DefaultWriter writer;
    for (int i = 0; i < count; ++i) {
        const std::string file = (folder / (stem + std::to_string(i) + ".bmp")).string();
        writer.Write(file, "BMP", image, false);
        files.push_back(file);
    }
    return files;
}

inline img::Bitmap asymmetric_mask()
{
    img::Bitmap mask(13, 5);
    mask.Fill(false);
    const char* rows[] = {"1100000000001", "0110000000000", "0000001000000", "0000000000011", "1000000000111"};
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 13; ++x)
            mask.Set(x, y, rows[y][x] == '1');
    return mask;
}

inline types::basic_affine<double> affine(double base)
{
    return types::basic_affine<double>(base + 0.5, -base - 0.25, 1.0 + base / 8, base / 16, -base / 32, 0.75 - base / 64);
}

// Every item away from its default: three 13 x 5 frames in <root>/shots,
// a live overlay of four 7 x 9 images in <root>/over, two segments.
inline SV::CompositionRecord full_record(const fs::path& root)
{
    SV::CompositionRecord r;
    r.project_path = (root / "take.svp").string();
    r.frames = make_frames(root / "shots", "f", 3);
    r.width = 13;
    r.height = 5;
    r.work_area = My::Span(1, 3);
    r.current_frame = 2;
    r.display_frame = 1;
    r.overlay_selected = false;
    r.active_segment = 1;
    r.framerate = 25;
    r.pixel_aspect = PixelAspectRatio(10, 11);
    r.start_frame = -7;
    r.export_inaccuracy = 0.25f;
    r.task = TT_Compensation;
    r.export_model = EM_CornerPin;

    SV::OverlayRecord& o = r.overlay;
    o.images = make_frames(root / "over", "o", 4, 7, 9);
    o.source_offset = -1;
    o.trimming = My::Span(1, 3);
    o.match_frame = 2;
    o.width = 7;
    o.height = 9;
    o.alpha = AI_InvPremul;
    o.alignment = AL_BottomRightCorner;
    o.visible_first = 1;
    o.initial_transform = types::basic_affine<double>(-3.5, 2.25, 1.5, -0.125, 0.0625, 0.875);
    o.transforms = {affine(1), affine(2)};

    r.segments.resize(2);
    SV::SegmentRecord& a = r.segments[0];
    a.key_frame = 1;
    a.time_span = My::Span(0, 3);
    a.params.InitialSearchRadius = 33;
    a.params.MaxAcceleration = 7;
    a.params.ImageBlockSize = 12;
    a.params.MaskGenerationPitch = 3;
    a.params.OriginalMaskInAllFrames = true;
    a.params.MotionEstimation = segm::Intensive;
    a.params.MotionModel = segm::RigidScale;
    a.mask = asymmetric_mask();
    a.backward = {affine(3)};
    a.forward = {types::basic_affine<double>(), affine(4)};
    mswin::timing_node* phase = a.timing.root->child("phase");
    phase->calls_count = 3;
    phase->node_time = 15000000;
    phase->subtree_time = 15000000;
    phase->node_count = -12345;
    phase->subtree_count = -12345;
    a.timing.root->calls_count = 1;

    SV::SegmentRecord& b = r.segments[1];
    b.key_frame = 2;
    b.time_span = My::Span(1, 3);
    b.params.MotionEstimation = segm::Fastest;
    b.params.MotionModel = segm::Translation;
    b.mask = asymmetric_mask();
    b.mask.Invert();
    b.backward = {affine(5), affine(6)};
    b.forward = {types::basic_affine<double>()};
    b.idle = false; // queued: saved without its profiling tree
    return r;
}

inline bool same_bits(const img::Bitmap& a, const img::Bitmap& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (unsigned y = 0; y < a.height; ++y)
        for (unsigned x = 0; x < a.width; ++x)
            if (a.Get(x, y) != b.Get(x, y))
                return false;
    return true;
}

inline void expect_same_node(const mswin::timing_node& a, const mswin::timing_node& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.calls_count, b.calls_count);
    EXPECT_EQ(a.node_time, b.node_time);
    EXPECT_EQ(a.subtree_time, b.subtree_time);
    EXPECT_EQ(a.node_count, b.node_count);
    EXPECT_EQ(a.subtree_count, b.subtree_count);
    ASSERT_EQ(a.children.size(), b.children.size());
    for (auto i = a.children.begin(), j = b.children.begin(); i != a.children.end(); ++i, ++j) {
        EXPECT_EQ(i->first, j->first);
        expect_same_node(*i->second, *j->second);
    }
}

// Field by field; the segments' idle flag is a writing instruction and the
// profiling tree of a segment that was not idle reads back empty.
inline void expect_same(const SV::CompositionRecord& a, const SV::CompositionRecord& b)
{
    EXPECT_EQ(a.work_area, b.work_area);
    EXPECT_EQ(a.current_frame, b.current_frame);
    EXPECT_EQ(a.display_frame, b.display_frame);
    EXPECT_EQ(a.overlay_selected, b.overlay_selected);
    EXPECT_EQ(a.active_segment, b.active_segment);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.framerate, b.framerate);
    EXPECT_EQ(a.pixel_aspect.num, b.pixel_aspect.num);
    EXPECT_EQ(a.pixel_aspect.den, b.pixel_aspect.den);
    EXPECT_EQ(a.start_frame, b.start_frame);
    EXPECT_EQ(a.export_inaccuracy, b.export_inaccuracy);
    EXPECT_EQ(a.task, b.task);
    EXPECT_EQ(a.export_model, b.export_model);
    EXPECT_EQ(a.frames, b.frames);
    const SV::OverlayRecord& o = a.overlay;
    const SV::OverlayRecord& p = b.overlay;
    EXPECT_EQ(o.source_offset, p.source_offset);
    EXPECT_EQ(o.images, p.images);
    EXPECT_EQ(o.trimming, p.trimming);
    EXPECT_EQ(o.match_frame, p.match_frame);
    EXPECT_EQ(o.width, p.width);
    EXPECT_EQ(o.height, p.height);
    EXPECT_EQ(o.alpha, p.alpha);
    EXPECT_EQ(o.alignment, p.alignment);
    EXPECT_EQ(o.visible_first, p.visible_first);
    EXPECT_EQ(o.initial_transform, p.initial_transform);
    EXPECT_EQ(o.transforms, p.transforms);
    ASSERT_EQ(a.segments.size(), b.segments.size());
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        const SV::SegmentRecord& s = a.segments[i];
        const SV::SegmentRecord& t = b.segments[i];
        EXPECT_EQ(s.key_frame, t.key_frame) << i;
        EXPECT_EQ(s.time_span, t.time_span) << i;
        EXPECT_TRUE(s.params == t.params) << i;
        EXPECT_TRUE(same_bits(s.mask, t.mask)) << i;
        EXPECT_EQ(s.backward, t.backward) << i;
        EXPECT_EQ(s.forward, t.forward) << i;
        if (s.idle && t.idle)
            expect_same_node(*s.timing.root, *t.timing.root);
        else
            EXPECT_TRUE(t.timing.root->children.empty());
    }
}

} // namespace project_test
