#include "segm/tracking_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace segm;

TEST(TrackingParams, DefaultsAsDocumented)
{
    const TrackingParams p;
    EXPECT_EQ(p.MaskGenerationPitch, 7u);
    EXPECT_EQ(p.ProfileMethod, 1);
    EXPECT_EQ(p.InitialSearchRadius, 15u);
    EXPECT_EQ(p.SelfPatternRadius, 2u);
    EXPECT_EQ(p.ImageBlockSize, 8u);
    EXPECT_EQ(p.ForeignRingWidth, 10u);
    EXPECT_FALSE(p.OriginalMaskInAllFrames);
    EXPECT_TRUE(p.UsePrediction);
    EXPECT_EQ(p.MaxAcceleration, 5u);
    EXPECT_EQ(p.IterationLimit, 30);
    EXPECT_EQ(p.Tolerance, 0.01f);
    EXPECT_EQ(p.MuMode, 2);
    EXPECT_EQ(p.InitialMu, 1000.0f);
    EXPECT_EQ(p.Lambda, 0.8f);
    EXPECT_EQ(p.MotionModel, Affine);
    EXPECT_EQ(p.RefinementPasses, 3u);
    EXPECT_FALSE(p.FinalProjection);
    EXPECT_EQ(p.MotionEstimation, Normal);
    EXPECT_EQ(p.OpticFlowIterations, 15);
    EXPECT_EQ(p, ParamDefaults());
    // The defaults are already inside every range.
    EXPECT_EQ(ApplyParamRanges(p), p);
}

TEST(TrackingParams, RangesClampEachField)
{
    TrackingParams p;
    p.MaskGenerationPitch = 0;
    p.InitialSearchRadius = 250;
    p.SelfPatternRadius = 0;
    p.ProfileExtra = -3.0f;
    p.VarianceScale = std::numeric_limits<float>::quiet_NaN();
    p.ImageBlockSize = 0;
    p.ForeignRingWidth = 101;
    p.MaxAcceleration = 0;
    p.IterationLimit = -5;
    p.Lambda = 1.5f;
    p.InitialMu = -1.0f;
    p.RefinementPasses = 5000;
    p.MotionModel = TransformClass(7); // outside the table: kept
    const TrackingParams r = ApplyParamRanges(p);
    EXPECT_EQ(r.MaskGenerationPitch, 1u);
    EXPECT_EQ(r.InitialSearchRadius, 100u);
    EXPECT_EQ(r.SelfPatternRadius, 1u);
    EXPECT_EQ(r.ProfileExtra, 0.0f);
    EXPECT_EQ(r.VarianceScale, 0.0f);
    EXPECT_EQ(r.ImageBlockSize, 1u);
    EXPECT_EQ(r.ForeignRingWidth, 100u);
    EXPECT_EQ(r.MaxAcceleration, 1u);
    EXPECT_EQ(r.IterationLimit, -1);
    EXPECT_EQ(r.Lambda, 1.0f);
    EXPECT_EQ(r.InitialMu, 0.0f);
    EXPECT_EQ(r.RefinementPasses, 1000u);
    EXPECT_EQ(int(r.MotionModel), 7);

    p = TrackingParams();
    p.IterationLimit = 5000;
    p.InitialSearchRadius = 0;
    EXPECT_EQ(ApplyParamRanges(p).IterationLimit, 1000);
    EXPECT_EQ(ApplyParamRanges(p).InitialSearchRadius, 1u);
}

TEST(TrackingParams, HintLanguage)
{
    EXPECT_EQ(GetHintLanguage(), 0);
    SetHintLanguage(1);
    EXPECT_EQ(GetHintLanguage(), 1);
    SetHintLanguage(0);
}
