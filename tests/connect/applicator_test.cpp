// The applicators' behaviour at the edges: the calling protocol, the "Auto"
// choice, the simple motions whose keys are known, unwrapped rotations, and
// the exports that must fail rather than write non-numbers.

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connect/effect_applicators.h"
#include "connect/layer_applicators.h"
#include "export_fixture.h"
#include "mswin/exception.h"

namespace {

using namespace connect_test;

const ExportModel all_models[] = {EM_Translation, EM_Rigid,  EM_RigidScale, EM_Affine1,
                                  EM_Affine2,     EM_Affine3, EM_CornerPin};

Affine about(const Affine& linear, double cx, double cy)
{
    return Affine::translation(cx, cy) * linear * Affine::translation(-cx, -cy);
}

Affine rotation_scale(double degrees, double s)
{
    const double t = degrees / deg_per_rad;
    return Affine(0, 0, s * std::cos(t), -s * std::sin(t), s * std::sin(t), s * std::cos(t));
}

std::vector<double> column(const Recording& r, const std::string& effect, int number, bool second = false)
{
    std::vector<double> v;
    if (const Section* s = r.find(effect, number))
        for (const Row& row : s->rows)
            v.push_back(second ? row.b : row.a);
    return v;
}

TEST(Applicators, FactoryMakesTheClassOfEachModel)
{
    std::unique_ptr<TransformApplicator> a;
    EXPECT_EQ(applicator_for_model(EM_Auto), nullptr);
    EXPECT_EQ(applicator_for_model(static_cast<ExportModel>(8)), nullptr);
    a.reset(applicator_for_model(EM_Translation));
    EXPECT_TRUE(dynamic_cast<TranslationApplicator*>(a.get()) && !dynamic_cast<RigidApplicator*>(a.get()));
    a.reset(applicator_for_model(EM_Rigid));
    EXPECT_TRUE(dynamic_cast<RigidApplicator*>(a.get()) && !dynamic_cast<RigidScaleApplicator*>(a.get()));
    a.reset(applicator_for_model(EM_RigidScale));
    EXPECT_TRUE(dynamic_cast<RigidScaleApplicator*>(a.get()));
    a.reset(applicator_for_model(EM_Affine1));
    EXPECT_TRUE(dynamic_cast<VerticalSkewApplicator*>(a.get()));
    a.reset(applicator_for_model(EM_Affine2));
    EXPECT_TRUE(dynamic_cast<UniformScaleApplicator*>(a.get()));
    a.reset(applicator_for_model(EM_Affine3));
    EXPECT_TRUE(dynamic_cast<MixedTransformApplicator*>(a.get()));
    a.reset(applicator_for_model(EM_CornerPin));
    EXPECT_TRUE(dynamic_cast<CornerPinApplicator*>(a.get()));

    // An explicit model is used even where a simpler one fits.
    const std::vector<Affine> still(3);
    a.reset(applicator_factory(Transformations(0, &still, Affine(), 1.0f, TT_Tracking, EM_CornerPin), 720, 576));
    EXPECT_TRUE(dynamic_cast<CornerPinApplicator*>(a.get()));
}

TEST(Applicators, AutoChoiceOnAFullFrame)
{
    const double cx = 100, cy = 70; // any centre of rotation
    const struct {
        Affine linear;
        ExportModel expected;
    } cases[] = {
        {Affine(), EM_Translation},
        {rotation_scale(10, 1), EM_Rigid},
        {rotation_scale(10, 1.1), EM_RigidScale},
        {Affine(0, 0, 1, 0.1, 0, 1), EM_Affine3},
        {Affine(0, 0, -1, 0, 0, 1), EM_Affine3},
    };
    for (const auto& c : cases) {
        const std::vector<Affine> list = {Affine::translation(3, 4), about(c.linear, cx, cy) * Affine::translation(5, -7)};
        EXPECT_EQ(choose_export_model(Transformations(0, &list, Affine(), 1.0f, TT_Tracking, EM_Auto), 720, 576),
                  c.expected);
    }
    const std::vector<Affine> none;
    const Transformations empty(0, &none, Affine(), 1.0f, TT_Tracking, EM_Auto);
    EXPECT_EQ(choose_export_model(empty, 720, 576), EM_Translation);
    std::unique_ptr<TransformApplicator> a(applicator_factory(empty, 720, 576));
    EXPECT_TRUE(dynamic_cast<TranslationApplicator*>(a.get()));
}

TEST(Applicators, AutoToleranceHasAFloorAndIsStrict)
{
    // On a 2 by 2 frame the corners lie at (+-1, +-1) from the centre, so a
    // linear part a = 1 + e moves them by e.
    auto chosen = [](double a, float eps) {
        const std::vector<Affine> list = {Affine(0, 0, a, 0, 0, 1)};
        return choose_export_model(Transformations(0, &list, Affine(), eps, TT_Tracking, EM_Auto), 2, 2);
    };
    EXPECT_EQ(chosen(1.005, 0.0f), EM_Translation); // within the 0.01 floor
    EXPECT_NE(chosen(1.02, 0.0f), EM_Translation);
    EXPECT_EQ(chosen(1.4999, 0.5f), EM_Translation);
    // Exactly the tolerance fails the translation and rigid tests; half of it
    // passes the rigid-and-scale one.
    EXPECT_EQ(chosen(1.5, 0.5f), EM_RigidScale);
}

TEST(Applicators, IdentityTracksTheFrameCentre)
{
    const std::vector<Affine> list(4);
    for (ExportModel model : {EM_Translation, EM_Rigid, EM_RigidScale, EM_Affine3}) {
        const Recording r = record_export(Transformations(2, &list, Affine(), 0.0f, TT_Tracking, model), 720, 576);
        EXPECT_EQ(column(r, "", 1), std::vector<double>(4, 360));
        EXPECT_EQ(column(r, "", 1, true), std::vector<double>(4, 288));
        if (model != EM_Translation) {
            EXPECT_EQ(column(r, "", 3), std::vector<double>(4, 0));
        }
        if (model == EM_RigidScale || model == EM_Affine3) {
            EXPECT_EQ(column(r, "", 2), std::vector<double>(4, 100));
            EXPECT_EQ(column(r, "", 2, true), std::vector<double>(4, 100));
        }
        EXPECT_EQ(r.find("", 1)->rows.front().frame, 2);
    }
    const Recording pin = record_export(Transformations(0, &list, Affine(), 0.0f, TT_Tracking, EM_CornerPin), 720, 576);
    const double corners[4][2] = {{0, 0}, {720, 0}, {0, 576}, {720, 576}};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(column(pin, "Corner Pin", n + 1), std::vector<double>(4, corners[n][0]));
        EXPECT_EQ(column(pin, "Corner Pin", n + 1, true), std::vector<double>(4, corners[n][1]));
    }
}

TEST(Applicators, CompensationIgnoresTheInitialTransform)
{
    const std::vector<Affine> list = {Affine::translation(5, -3)};
    const Recording r =
        record_export(Transformations(0, &list, Affine(9, 9, 2, 0, 0, 2), 0.0f, TT_Compensation, EM_Translation), 720, 576);
    EXPECT_EQ(column(r, "", 1), std::vector<double>{355});
    EXPECT_EQ(column(r, "", 1, true), std::vector<double>{291});
}

TEST(Applicators, OneFrameGivesOneRowPerProperty)
{
    const std::vector<Affine> list = {Affine(1, 2, 1.1, 0.1, -0.05, 0.9)};
    for (ExportModel model : all_models) {
        const Recording r = record_export(Transformations(7, &list, Affine(), 1.0f, TT_Tracking, model), 720, 576);
        for (const Section& s : r.sections) {
            ASSERT_EQ(s.rows.size(), 1u) << model << " " << s.effect << s.number;
            EXPECT_EQ(s.rows[0].frame, 7);
        }
    }
}

TEST(Applicators, PropertiesInTheirOrder)
{
    const std::vector<Affine> list = {Affine(1, 2, 1.1, 0.1, -0.05, 0.9), Affine(2, 2, 1.1, 0.1, -0.05, 0.9)};
    const struct {
        ExportModel model;
        std::vector<std::pair<std::string, int>> sections;
    } cases[] = {
        {EM_Translation, {{"", 1}}},
        {EM_Rigid, {{"", 1}, {"", 3}}},
        {EM_RigidScale, {{"", 1}, {"", 2}, {"", 3}}},
        {EM_Affine3, {{"", 1}, {"", 2}, {"", 3}, {"Transform", 6}}},
        {EM_Affine1,
         {{"Transform", 2}, {"Transform", 3}, {"Transform", 4}, {"Transform", 5}, {"Transform", 6}, {"Transform", 7},
          {"Transform", 8}}},
        {EM_Affine2, {{"Transform", 2}, {"Transform", 4}, {"Transform", 6}, {"Transform", 7}, {"Transform", 8}}},
        {EM_CornerPin, {{"Corner Pin", 1}, {"Corner Pin", 2}, {"Corner Pin", 3}, {"Corner Pin", 4}}},
    };
    for (const auto& c : cases) {
        const Recording r = record_export(Transformations(0, &list, Affine(), 0.0f, TT_Tracking, c.model), 720, 576);
        std::vector<std::pair<std::string, int>> got;
        for (const Section& s : r.sections)
            got.push_back({s.effect, s.number});
        EXPECT_EQ(got, c.sections) << c.model;
    }
    // The vertical-skew form sets the Uniform Scale to 0 once, at the first frame.
    const Recording r = record_export(Transformations(4, &list, Affine(), 0.0f, TT_Tracking, EM_Affine1), 720, 576);
    ASSERT_EQ(r.find("Transform", 3)->rows.size(), 1u);
    EXPECT_EQ(r.find("Transform", 3)->rows[0].frame, 4);
    EXPECT_EQ(r.find("Transform", 3)->rows[0].a, 0.0);
}

TEST(Applicators, TransformEffectOfSimpleMotions)
{
    // A rotation by 30 degrees with scale 1.5.
    const std::vector<Affine> turn = {rotation_scale(30, 1.5)};
    Recording u = record_export(Transformations(0, &turn, Affine(), 0.0f, TT_Tracking, EM_Affine2), 720, 576);
    EXPECT_NEAR(column(u, "Transform", 6)[0], 0, 1e-6);
    EXPECT_NEAR(column(u, "Transform", 4)[0], 150, 1e-9);
    EXPECT_NEAR(column(u, "Transform", 8)[0], 30, 1e-9);
    Recording v = record_export(Transformations(0, &turn, Affine(), 0.0f, TT_Tracking, EM_Affine1), 720, 576);
    EXPECT_NEAR(column(v, "Transform", 6)[0], 0, 1e-9);
    EXPECT_NEAR(column(v, "Transform", 4)[0], 150, 1e-9);
    EXPECT_NEAR(column(v, "Transform", 5)[0], 150, 1e-9);
    EXPECT_NEAR(column(v, "Transform", 7)[0], -30, 1e-9);
    EXPECT_NEAR(column(v, "Transform", 8)[0], 30, 1e-9);
    // A vertical shear.
    const std::vector<Affine> shear = {Affine(0, 0, 1, 0, 0.25, 1)};
    v = record_export(Transformations(0, &shear, Affine(), 0.0f, TT_Tracking, EM_Affine1), 720, 576);
    EXPECT_NEAR(column(v, "Transform", 8)[0], 0, 1e-12);
    EXPECT_NEAR(column(v, "Transform", 6)[0], deg_per_rad * std::atan(0.25), 1e-12);
    EXPECT_NEAR(column(v, "Transform", 7)[0], 0, 1e-12);
    EXPECT_NEAR(column(v, "Transform", 4)[0], 100, 1e-12);
    EXPECT_NEAR(column(v, "Transform", 5)[0], 100, 1e-12);
}

TEST(Applicators, ScalesOfTheLayerModels)
{
    // Rigid && Scale writes equal, non-negative percentages; the mixed
    // model carries a mirror in a negative X percentage.
    const std::vector<Affine> mirrored = {Affine(0, 0, -1.2, 0.1, 0.2, 0.8)};
    const Recording rs = record_export(Transformations(0, &mirrored, Affine(), 0.0f, TT_Tracking, EM_RigidScale), 720, 576);
    EXPECT_GE(column(rs, "", 2)[0], 0);
    EXPECT_EQ(column(rs, "", 2)[0], column(rs, "", 2, true)[0]);
    const Recording mx = record_export(Transformations(0, &mirrored, Affine(), 0.0f, TT_Tracking, EM_Affine3), 720, 576);
    EXPECT_LT(column(mx, "", 2)[0], 0);
    EXPECT_GT(column(mx, "", 2, true)[0], 0);
}

// A rotation that runs from 150 to 250 degrees, 5 degrees a frame: no
// exported angle jumps by a whole turn, with or without thinning, in either
// task.
TEST(Applicators, RotationPastHalfATurnIsUnwrapped)
{
    std::vector<Affine> list;
    for (int k = 0; k <= 20; ++k)
        list.push_back(about(rotation_scale(150 + 5 * k, 1 + 0.01 * k) * Affine(0, 0, 1, 0, 0.1, 1), 360, 288));
    const struct {
        ExportModel model;
        std::vector<std::pair<std::string, int>> angles;
    } cases[] = {
        {EM_Rigid, {{"", 3}}},
        {EM_RigidScale, {{"", 3}}},
        {EM_Affine3, {{"", 3}}},
        {EM_Affine1, {{"Transform", 7}, {"Transform", 8}}},
        {EM_Affine2, {{"Transform", 7}, {"Transform", 8}}},
    };
    for (const auto& c : cases)
        for (TaskType task : {TT_Tracking, TT_Compensation})
            for (float eps : {0.0f, 0.5f}) {
                const Recording r = record_export(Transformations(0, &list, Affine(), eps, task, c.model), 720, 576);
                for (const auto& [effect, number] : c.angles) {
                    const auto deg = column(r, effect, number);
                    const Section* rows = r.find(effect, number);
                    ASSERT_FALSE(deg.empty());
                    // The motion turns by about 5 degrees a frame.
                    for (std::size_t i = 1; i < deg.size(); ++i)
                        EXPECT_LT(std::abs(deg[i] - deg[i - 1]), 30 * (rows->rows[i].frame - rows->rows[i - 1].frame))
                            << c.model << " task " << task << " eps " << eps << " " << effect << number << " row " << i;
                }
                if (c.model == EM_Rigid && task == TT_Tracking && eps == 0) {
                    EXPECT_NEAR(column(r, "", 3).back(), 250, 5);
                }
            }
}

TEST(Applicators, SecondApplyDeletesTheFirstStorageFirst)
{
    const std::vector<Affine> list(3);
    const Transformations t(0, &list, Affine(), 0.0f, TT_Tracking, EM_Rigid);
    Recording first, second;
    std::unique_ptr<TransformApplicator> a(applicator_factory(t, 720, 576));
    a->SetTransformations(&t);
    a->Apply(new Recorder(first, 0, 3, 720, 576));
    EXPECT_TRUE(a->Step());
    a->Apply(new Recorder(second, 0, 3, 720, 576));
    EXPECT_EQ(first.deleted, 1);
    EXPECT_TRUE(second.sections.size() == 1 && second.sections[0].rows.empty());
    while (a->Step()) {
    }
    EXPECT_EQ(second.rows(), a->KeyframeCount());
    EXPECT_EQ(second.rows(), 6);
    a.reset();
    EXPECT_EQ(second.deleted, 1);
}

// Exports that cannot be made fail with a message naming the frame, before
// any section is written, and Step then writes nothing.
TEST(Applicators, UnexportableMotionsFailBeforeWriting)
{
    const double nan = std::nan("");
    const struct {
        Affine affine;
        TaskType task;
        std::vector<ExportModel> models;
        const char* words;
    } cases[] = {
        {Affine(0, 0, 1, 2, 2, 4), TT_Compensation,
         {EM_Translation, EM_Rigid, EM_RigidScale, EM_Affine1, EM_Affine2, EM_Affine3, EM_CornerPin},
         "singular"},
        {Affine(0, 0, -1, 0, 0, 1), TT_Tracking, {EM_Affine1, EM_Affine2}, "mirrored"},
        {Affine(0, 0, 1, 2, 2, 4), TT_Tracking, {EM_Affine1, EM_Affine2}, "singular"},
        {Affine(0, 0, 1, 0, 1, 0), TT_Tracking, {EM_Affine3}, "singular"},
        {Affine(nan, 0, 1, 0, 0, 1), TT_Tracking,
         {EM_Translation, EM_Rigid, EM_RigidScale, EM_Affine1, EM_Affine2, EM_Affine3, EM_CornerPin},
         "not finite"},
        {Affine(0, 0, 1e200, 0, 0, 1e200), TT_Tracking, {EM_Affine1}, "not finite"},
    };
    for (const auto& c : cases)
        for (ExportModel model : c.models) {
            SCOPED_TRACE(::testing::Message() << "model " << model << " " << c.words);
            const std::vector<Affine> list = {Affine(), Affine::translation(1, 1), c.affine, Affine()};
            const Transformations t(10, &list, Affine(), 0.0f, c.task, model);
            std::ostringstream out;
            std::unique_ptr<TransformApplicator> a(applicator_for_model(model));
            a->SetTransformations(&t);
            try {
                a->Apply(new AE5KeyframeData(out, 10, 4, 25, 720, 576, 1.0f));
                ADD_FAILURE() << "no error";
            } catch (const xtd::exception& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find("frame 12"), std::string::npos) << what;
                EXPECT_NE(what.find(c.words), std::string::npos) << what;
            }
            EXPECT_FALSE(a->Step());
            a.reset();
            // The header and the trailer, no section.
            EXPECT_EQ(out.str().find("\tFrame"), std::string::npos) << out.str();
            EXPECT_NE(out.str().find("\n\nEnd of Keyframe Data\n"), std::string::npos);
            EXPECT_EQ(out.str().find("nan"), std::string::npos);
            EXPECT_EQ(out.str().find("inf"), std::string::npos);
        }
    // A mirror and a singular matrix with an upright vertical axis are the
    // mixed model's to carry: no error.
    const std::vector<Affine> folded = {Affine(0, 0, -1, 0, 0, 1), Affine(0, 0, 0, 0, 0, 1)};
    EXPECT_NO_THROW(record_export(Transformations(0, &folded, Affine(), 0.0f, TT_Tracking, EM_Affine3), 720, 576));
}

// A mirror image with no rotation in it (a + d = 0 and c - b = 0) still has
// an angle and a scale by the formulas: 0 degrees and 0 percent, among the
// other frames' keys.
TEST(Applicators, RigidExportOfAMirrorWithoutRotation)
{
    const std::vector<Affine> list = {Affine(), Affine(0, 0, 1, 0, 0, -1), Affine(0, 0, -2, 3, 3, 2),
                                      Affine::translation(1, 1)};
    for (ExportModel model : {EM_Rigid, EM_RigidScale}) {
        SCOPED_TRACE(model);
        const Recording r = record_export(Transformations(10, &list, Affine(), 0.0f, TT_Tracking, model), 720, 576);
        EXPECT_EQ(column(r, "", 1), (std::vector<double>{360, 360, -2 * 360 + 3 * 288, 361}));
        EXPECT_EQ(column(r, "", 1, true), (std::vector<double>{288, -288, 3 * 360 + 2 * 288, 289}));
        EXPECT_EQ(column(r, "", 3), (std::vector<double>{0, 0, 0, 0}));
        if (model == EM_RigidScale) {
            EXPECT_EQ(column(r, "", 2), (std::vector<double>{100, 0, 0, 100}));
            EXPECT_EQ(column(r, "", 2, true), (std::vector<double>{100, 0, 0, 100}));
        }
    }
}

TEST(Applicators, EmptyOrUncoveredFrameRangeFails)
{
    const std::vector<Affine> none, three(3);
    for (ExportModel model : all_models) {
        const Transformations empty(0, &none, Affine(), 0.0f, TT_Tracking, model);
        std::unique_ptr<TransformApplicator> a(applicator_for_model(model));
        a->SetTransformations(&empty);
        std::ostringstream text;
        EXPECT_THROW(a->Apply(new AE5KeyframeData(text, 0, 0, 25, 720, 576, 1.0f)), xtd::exception);
        EXPECT_FALSE(a->Step());

        const Transformations t(5, &three, Affine(), 0.0f, TT_Tracking, model);
        a.reset(applicator_for_model(model));
        a->SetTransformations(&t);
        Recording r;
        try {
            a->Apply(new Recorder(r, 6, 3, 720, 576)); // frames 6 to 8, list covers 5 to 7
            ADD_FAILURE() << "no error";
        } catch (const xtd::exception& e) {
            EXPECT_NE(std::string(e.what()).find("cover frames 5 to 7"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(r.sections.empty());
    }
    // "Auto" over no frames takes the translation model, which fails the same way.
    const Transformations automatic(0, &none, Affine(), 0.0f, TT_Tracking, EM_Auto);
    EXPECT_THROW(text_export(automatic, 720, 576), xtd::exception);
}

} // namespace
