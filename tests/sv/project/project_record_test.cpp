#include "sv/project/project_record.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "sv/project/project_file.h"
#include "xml/spirit/spirit.h"

namespace {

using namespace project_test;

TEST(ProjectRecord, EveryItemAwayFromItsDefaultReadsBackEqual)
{
    TempDir dir;
    SV::CompositionRecord record = full_record(dir.path());
    const std::string first = dir / "take.svp";
    SV::WriteProjectFile(first, record);
    expect_same(record, SV::ReadProjectFile(first));
    const std::string text = read_bytes(first);
    // One profiling tree: the queued segment has none.
    EXPECT_EQ(text.find("<TimingTree"), text.rfind("<TimingTree"));

    // Saved again from what was read: the same bytes (every segment idle, as
    // after opening).
    record.segments[1].idle = true;
    SV::WriteProjectFile(first, record);
    SV::CompositionRecord back = SV::ReadProjectFile(first);
    expect_same(record, back);
    const std::string second = dir / "again.svp";
    SV::WriteProjectFile(second, back);
    EXPECT_EQ(read_bytes(first), read_bytes(second));

    // Items as the format gives them.
    for (const char* item : {"Task=\"Compensation\"", "ExportModel=\"CornerPin\"", "StartFrame=\"-7\"",
                             "AlphaInterpretation=\"InvPremul\"", "Alignment=\"BottomRightCorner\"",
                             "MotionModel=\"rigid+zoom\"", "MotionEstimation=\"intensive\"", "num=\"10\"",
                             "den=\"11\"", "SourceOffset=\"-1\"", "path=\"shots/\"", "path=\"over/\"",
                             "encoded=\"89504e470d0a1a0a"})
        EXPECT_NE(text.find(item), std::string::npos) << item;
}

TEST(ProjectRecord, DefaultsRoundTrip)
{
    TempDir dir;
    SV::CompositionRecord empty;
    const std::string file = dir / "empty.svp";
    SV::WriteProjectFile(file, empty);
    const std::string text = read_bytes(file);
    EXPECT_NE(text.find("CurrentTime=\"-1\""), std::string::npos);
    EXPECT_NE(text.find("OverlayActive=\"0\""), std::string::npos);
    for (const char* absent : {"Framerate", "PixelAspectRatio", "StartFrame", "ExportInaccuracy", "Task=",
                               "ExportModel", "<Segment", "first=", "InitialTransform", "Transform"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    expect_same(empty, SV::ReadProjectFile(file));

    // With frames and a segment, everything else at its default.
    SV::CompositionRecord plain;
    plain.frames = make_frames(dir.path() / "shots", "f", 2);
    plain.width = 13;
    plain.height = 5;
    plain.current_frame = plain.display_frame = 0;
    plain.segments.resize(1);
    plain.segments[0].time_span = My::Span(0, 1);
    plain.segments[0].mask = asymmetric_mask();
    plain.segments[0].forward = {types::basic_affine<double>()};
    const std::string second = dir / "plain.svp";
    SV::WriteProjectFile(second, plain);
    SV::CompositionRecord back = SV::ReadProjectFile(second);
    expect_same(plain, back);
    const std::string again = dir / "plain2.svp";
    SV::WriteProjectFile(again, back);
    EXPECT_EQ(read_bytes(second), read_bytes(again));
}

TEST(ProjectRecord, GoldenFile)
{
    // Written by hand (with Windows separators, as older files have them);
    // its frames are made beside it.
    TempDir dir;
    make_frames(dir.path() / "shots", "f", 4);
    make_frames(dir.path() / "art", "still", 1, 7, 9);
    const std::string file = dir / "golden.svp";
    write_bytes(file, read_bytes(fs::path(SV_SOURCE_DIR) / "data/project/golden.svp"));
    const SV::CompositionRecord r = SV::ReadProjectFile(file);

    EXPECT_EQ(r.work_area, My::Span(0, 4)); // stored [-5, 1000)
    EXPECT_EQ(r.current_frame, 3);           // stored 9: the last frame
    EXPECT_EQ(r.display_frame, 1);
    EXPECT_FALSE(r.overlay_selected); // a segment is active
    EXPECT_EQ(r.active_segment, 0);
    EXPECT_EQ(r.width, 13u);
    EXPECT_EQ(r.height, 5u);
    EXPECT_EQ(r.framerate, 30u); // absent
    EXPECT_EQ(r.pixel_aspect.num, 648);
    EXPECT_EQ(r.pixel_aspect.den, 720u);
    EXPECT_EQ(r.start_frame, 100);
    EXPECT_EQ(r.export_inaccuracy, 10.0f); // stored 12: the setting's bound
    EXPECT_EQ(r.task, TT_Compensation);
    EXPECT_EQ(r.export_model, EM_Auto); // "rigid" is no export model
    ASSERT_EQ(r.frames.size(), 4u);
    EXPECT_EQ(r.frames[2], (dir.path() / "shots/f2.bmp").string());

    const SV::OverlayRecord& o = r.overlay;
    ASSERT_EQ(o.images.size(), 1u);
    EXPECT_EQ(o.images[0], (dir.path() / "art/still0.bmp").string());
    EXPECT_EQ(o.source_offset, 0);             // a still never moves
    EXPECT_EQ(o.trimming, My::Span(0, 4));     // absent: the whole composition
    EXPECT_EQ(o.match_frame, 3);               // stored 40
    EXPECT_EQ(o.alpha, AI_Straight);
    EXPECT_EQ(o.alignment, AL_TopRightCorner);
    EXPECT_EQ(o.visible_first, 1);
    EXPECT_EQ(o.initial_transform, types::basic_affine<double>(2.5, 0, 1, 0, 0, 1));
    ASSERT_EQ(o.transforms.size(), 2u);
    EXPECT_EQ(o.transforms[1], types::basic_affine<double>(0, 0, 1, 0.5, 0, 1));

    ASSERT_EQ(r.segments.size(), 2u);
    const SV::SegmentRecord& a = r.segments[0];
    EXPECT_EQ(a.key_frame, 2);
    EXPECT_EQ(a.time_span, My::Span(2, 3)); // stored [3, 3): widened to hold the key
    EXPECT_EQ(a.params.InitialSearchRadius, 100u); // stored 250
    EXPECT_EQ(a.params.MaxAcceleration, 1u);       // stored 0
    EXPECT_EQ(a.params.ImageBlockSize, 16u);
    EXPECT_EQ(a.params.MaskGenerationPitch, 4u);
    EXPECT_TRUE(a.params.OriginalMaskInAllFrames);
    EXPECT_EQ(a.params.MotionModel, segm::Affine);        // "Affine" is unknown
    EXPECT_EQ(a.params.MotionEstimation, segm::Fastest);
    EXPECT_EQ(a.params.SelfPatternRadius, 2u); // not stored: the default
    EXPECT_TRUE(same_bits(a.mask, asymmetric_mask()));
    ASSERT_EQ(a.backward.size(), 2u);
    EXPECT_EQ(a.backward[0], types::basic_affine<double>(1, -1, 1, 0, 0, 1));
    EXPECT_EQ(a.forward.size(), 1u); // none stored: the key frame's identity
    EXPECT_EQ(a.forward[0], types::basic_affine<double>());
    EXPECT_EQ(a.timing.root->children.at("track")->calls_count, 2u);

    const SV::SegmentRecord& b = r.segments[1];
    EXPECT_EQ(b.key_frame, 0);
    EXPECT_EQ(b.params.MotionModel, segm::Rigid);
    EXPECT_EQ(b.forward.size(), 3u);
    EXPECT_TRUE(b.timing.root->children.empty());
}

} // namespace
