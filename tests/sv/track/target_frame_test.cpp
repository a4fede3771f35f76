/*
 * Checks which image a target frame or a key frame holds, when it is read and released, and how a
 * key frame carries its mask to another reference. Each test builds its own World, whose frames
 * lie in memory, are counted as they are read and can be made to fail. No tracking run is started:
 * the tests drive the frame objects directly and, where transforms matter, put them into the
 * segment by hand. Positions are given as a direction (0 backward, 1 forward) and a distance from
 * the segment's key. Read counts and cache reference counts show what the images alone cannot.
 */
#include "tracking_fixture.h"

#include "sv/track/key_frame.h"
#include "sv/track/prefetcher.h"
#include "sv/track/target_frame.h"

#include <gtest/gtest.h>

namespace {

using track_test::FrameName;
using track_test::World;

segm::TrackingParams Quick() { return track_test::FastestParams(2); }

TEST(TargetFrame, OffsetsAndLoadingThroughTheCache)
{
    World w;
    w.MakeFrames(6, 3, synth::TranslationMotion(), 32, 32);
    SVSegment* s = w.AddSegment(3, 0, 6, Quick(), 8, 8, 24, 24);
    // Declared after the World so that it is destroyed first: it points into the World's cache and
    // gives its reference back there.
    SV::TargetFrame t(s, &w.cache);
    t.SetFrame(3);
    // The key itself counts as forward, at distance 0.
    EXPECT_EQ(t.Offset().distance, 0);
    EXPECT_EQ(t.Offset().direction, 1);
    // Two frames backward from key 3 is frame 3 - 2 = 1.
    t.SetOffset(0, 2);
    EXPECT_EQ(t.Frame(), 1);
    EXPECT_EQ(t.Offset().distance, 2);
    EXPECT_EQ(t.Offset().direction, 0);
    EXPECT_EQ(t.Path(), FrameName(1));

    // The floating-point copy holds the bytes as floats.
    const img::Bgra p = t.Image()->At(5, 7);
    // Channels 0 to 3 are b, g, r, a, and the values stay on the byte scale, not 0 to 1.
    EXPECT_EQ(t.FloatImage().At(5, 7), (img::Pixel4f{{float(p.b), float(p.g), float(p.r), float(p.a)}}));
    // Loading again is a cache hit and rebuilds the copy.
    t.FloatImage().At(5, 7).c[0] = -1;
    t.Load();
    // One read for two loads, and one reference below: the second load must not add to the first
    // one's reference.
    EXPECT_EQ(w.store.Reads(FrameName(1)), 1);
    EXPECT_EQ(t.FloatImage().At(5, 7).c[0], float(p.b));
    EXPECT_EQ(w.cache.RefCount(FrameName(1)), 1u);
}

TEST(TargetFrame, TakesTheCopyMadeAheadElseConvertsIntoSpareStorage)
{
    World w;
    w.MakeFrames(4, 0, synth::TranslationMotion(), 32, 32);
    SVSegment* s = w.AddSegment(0, 0, 4, Quick(), 8, 8, 24, 24);
    SV::ConvertedFrames store;
    {
        // A copy of frame 2's image, marked so that it is known when seen.
        SV::ImageRef image = w.cache.Get(FrameName(2));
        segm::Frame copy;
        SV::ConvertToFloatImage(copy, image.Image());
        // No byte converts to -7, so seeing it later proves that this copy was used and not a
        // fresh conversion.
        copy.At(3, 4).c[1] = -7;
        store.Put(FrameName(2), std::move(image), copy, store.Generation());
    }
    // The same size as the frames, so a conversion can use the block as it is; an unchanged block
    // address then shows that nothing was allocated.
    segm::Frame spare(32, 32, 4);
    const unsigned char* spare_block = spare.block;
    store.GiveBack(spare);

    SV::TargetFrame t(s, &w.cache);
    t.UseConverted(&store);
    t.SetFrame(1);  // no copy: converted here, into the spare storage
    EXPECT_EQ(t.FloatImage().block, spare_block);
    const img::Bgra p = t.Image()->At(3, 4);
    EXPECT_EQ(t.FloatImage().At(3, 4), (img::Pixel4f{{float(p.b), float(p.g), float(p.r), float(p.a)}}));
    t.SetFrame(2);  // the copy, taken over; the storage of frame 1 is spare
    EXPECT_EQ(t.FloatImage().At(3, 4).c[1], -7.0f);
    EXPECT_FALSE(store.Contains(FrameName(2)));
    EXPECT_EQ(store.SpareCount(), 1u);
    // The store was handed a reference along with the copy. Only the target's may be left once the
    // copy is taken.
    EXPECT_EQ(w.cache.RefCount(FrameName(2)), 1u);
    // The read is the one made by Get above; taking the copy needs no other.
    EXPECT_EQ(w.store.Reads(FrameName(2)), 1);
    t.Load();  // taken once: converted again
    EXPECT_EQ(t.FloatImage().At(3, 4).c[1], float(t.Image()->At(3, 4).g));
}

TEST(TargetFrame, SwapExchangesTheReferencesHeld)
{
    World w;
    w.MakeFrames(4, 0, synth::TranslationMotion(), 32, 32);
    SVSegment* s = w.AddSegment(0, 0, 4, Quick(), 8, 8, 24, 24);
    {
        SV::TargetFrame a(s, &w.cache), b(s, &w.cache);
        a.SetFrame(1);
        b.SetFrame(2);
        a.Swap(b);
        EXPECT_EQ(a.Frame(), 2);
        EXPECT_EQ(b.Path(), FrameName(1));
        // If Swap exchanged the indexes but not the references, this load would release the wrong
        // frame and the two counts below would differ from 1.
        a.Load();  // releases frame 2, holds it again
        EXPECT_EQ(w.cache.RefCount(FrameName(1)), 1u);
        EXPECT_EQ(w.cache.RefCount(FrameName(2)), 1u);
    }
    EXPECT_EQ(w.cache.RefCount(FrameName(1)), 0u);
    EXPECT_EQ(w.cache.RefCount(FrameName(2)), 0u);
}

TEST(TargetFrame, ReadErrorKeepsTheIndexAndNoImage)
{
    World w;
    w.MakeFrames(3, 0, synth::TranslationMotion(), 32, 32);
    w.store.Fail(FrameName(2));
    SVSegment* s = w.AddSegment(0, 0, 3, Quick(), 8, 8, 24, 24);
    SV::TargetFrame t(s, &w.cache);
    t.SetFrame(1);
    EXPECT_THROW(t.SetFrame(2), std::runtime_error);
    // The index moves on before the read fails, and the reference to frame 1 is gone too, so the
    // target does not show an old image under a new index.
    EXPECT_EQ(t.Frame(), 2);
    EXPECT_TRUE(t.Image().Empty());
    EXPECT_EQ(w.cache.RefCount(FrameName(1)), 0u);
}

TEST(KeyFrame, KeyFrameOffsetReadsTheForwardDataInBothDirections)
{
    World w;
    w.MakeFrames(5, 2, synth::TranslationMotion(), 32, 32);
    SVSegment* s = w.AddSegment(2, 0, 5, Quick(), 8, 8, 24, 24);
    auto data = std::make_shared<SVSegmentData>();
    // Entry distance - 1 holds the transform for a distance, so backward distance 2 reads the
    // second entry. Distance 0 has no entry and gives the identity.
    data->backward = {types::affine::translation(-1, 0), types::affine::translation(-2, 0)};
    data->forward.push_back(types::affine::translation(1, 0));
    s->SetData(data);
    SV::KeyFrame key(s, &w.cache);
    EXPECT_EQ(key.TransformAt(0, 0), types::affine());
    EXPECT_EQ(key.TransformAt(1, 0), types::affine());
    EXPECT_EQ(key.TransformAt(0, 2), types::affine::translation(-2, 0));
    EXPECT_EQ(key.TransformAt(1, 1), types::affine::translation(1, 0));

    // The second frame backward predicts from the key frame and the first:
    // the step repeated.
    SV::TargetFrame target(s, &w.cache);
    target.SetOffset(0, 2);
    key.StartAtKey();
    // From the key (0) to the first frame back (-1) is a step of -1; applied once more it gives
    // -2.
    EXPECT_EQ(key.Predict(target), types::affine::translation(-2, 0));
}

TEST(KeyFrame, MaskCoveringTheFrameOrNothingIsSingular)
{
    World w;
    w.MakeFrames(10, 0, synth::TranslationMotion(), 32, 32);
    SVSegment* full = w.AddSegment(0, 0, 10, Quick(), 0, 0, 32, 32);
    auto data = std::make_shared<SVSegmentData>();
    // Distances 1 to 7 leave the mask where it is; distance 8 shifts it by 500 pixels, far outside
    // a frame 32 wide.
    for (int i = 1; i <= 8; ++i)
        data->forward.push_back(i == 8 ? types::affine::translation(500, 0) : types::affine());
    full->SetData(data);
    {
        SV::KeyFrame key(full, &w.cache);
        try {
            // The mask fills the frame and the transform is the identity, so no pixel is left
            // outside the mask. The exception carries the frame reached, 0 + 7.
            key.MoveReference(1, 7);
            ADD_FAILURE() << "no SingularMask";
        } catch (const SV::SingularMask& e) {
            EXPECT_EQ(e.frame, 7);
            EXPECT_STREQ(e.what(), "Mask became singular");
        }
    }
    SVSegment* part = w.AddSegment(0, 0, 10, Quick(), 8, 8, 24, 24);
    part->SetData(data);
    {
        SV::KeyFrame key(part, &w.cache);
        // The opposite case: the shifted mask has no pixel left in the frame.
        EXPECT_THROW(key.MoveReference(1, 8), SV::SingularMask);
    }
    // With the original mask in all frames it is used as it is.
    segm::TrackingParams p = Quick();
    p.OriginalMaskInAllFrames = true;
    part->SetParams(p);
    SV::KeyFrame key(part, &w.cache);
    EXPECT_NO_THROW(key.MoveReference(1, 8));
    // The mask spans 8 up to but not including 24 on both axes, hence 16 by 16; the shift by 500
    // was not applied to it.
    EXPECT_EQ(key.ReferenceMask().CountSet(), 16u * 16u);

    // A reference that cannot be read is reported as such, even with a
    // mask that went out of the picture (the mask is made before the read).
    World fresh;
    fresh.MakeFrames(10, 0, synth::TranslationMotion(), 32, 32);
    fresh.store.Fail(FrameName(8));
    SVSegment* lost = fresh.AddSegment(0, 0, 10, Quick(), 8, 8, 24, 24);
    lost->SetData(data);
    SV::KeyFrame unread(lost, &fresh.cache);
    EXPECT_THROW(unread.MoveReference(1, 8), std::runtime_error);
}

TEST(KeyFrame, FastestNeverSegmentsAndFastOnlyAtTheKey)
{
    World w;
    w.MakeFrames(3, 0, synth::TranslationMotion(), 64, 64);
    segm::TrackingParams p = Quick();
    SVSegment* s = w.AddSegment(0, 0, 3, p, 8, 8, 56, 56);
    {
        SV::KeyFrame key(s, &w.cache);
        key.StartAtKey();
        EXPECT_FALSE(key.HasSegmentation());
    }
    p.MotionEstimation = segm::Fast;
    s->SetParams(p);
    // A new key frame after the change of parameters, so that nothing from the "Fastest" case
    // carries over.
    SV::KeyFrame key(s, &w.cache);
    key.StartAtKey();
    EXPECT_TRUE(key.HasSegmentation());
    // Another frame as reference: no segmentation under "Fast".
    key.MoveReference(1, 1);
    EXPECT_FALSE(key.HasSegmentation());
}

} // namespace
