// The keyframe texts of every export model for both tasks, against texts
// derived apart from this code (data/connect/make_keyframe_goldens.py, which
// also says how to check them by hand).

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "export_fixture.h"

namespace {

using namespace connect_test;

std::string golden(const std::string& name)
{
    std::ifstream in(std::string(SV_SOURCE_DIR) + "/data/connect/keyframes/" + name + ".txt", std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const Affine initial(4, -2, 0.5, 0, 0, 0.5);

TEST(GoldenKeyframes, EveryModelAndTask)
{
    const auto list = motion(Motion::affine, initial);
    const struct {
        ExportModel model;
        const char* name;
    } models[] = {{EM_Translation, "Translation"}, {EM_Rigid, "Rigid"},       {EM_RigidScale, "RigidScale"},
                  {EM_Affine1, "Affine1"},         {EM_Affine2, "Affine2"},   {EM_Affine3, "Affine3"},
                  {EM_CornerPin, "CornerPin"}};
    for (const auto& m : models)
        for (TaskType task : {TT_Tracking, TT_Compensation}) {
            const std::string name = std::string(m.name) + (task == TT_Tracking ? "_Tracking" : "_Compensation");
            SCOPED_TRACE(name);
            const Transformations t(3, &list, initial, 0.0f, task, m.model);
            EXPECT_EQ(text_export(t, 200, 100), golden(name));
        }
}

// "Auto" picks the mixed model for this motion: the text is the mixed one.
TEST(GoldenKeyframes, AutoOnTheMixedMotionWritesTheMixedText)
{
    const auto list = motion(Motion::affine, initial);
    for (TaskType task : {TT_Tracking, TT_Compensation}) {
        const Transformations t(3, &list, initial, 0.0f, task, EM_Auto);
        EXPECT_EQ(choose_export_model(t, 200, 100), EM_Affine3);
        EXPECT_EQ(text_export(t, 200, 100),
                  golden(task == TT_Tracking ? "Affine3_Tracking" : "Affine3_Compensation"));
    }
}

// On the simpler motions "Auto" writes the golden text of the model it must
// pick.
TEST(GoldenKeyframes, AutoOnTheSimplerMotions)
{
    const Affine shift = Affine::translation(4, -2);
    const struct {
        Motion motion;
        const char* name;
    } cases[] = {{Motion::translation, "translation"}, {Motion::rigid, "rigid"}, {Motion::similarity, "similarity"}};
    for (const auto& c : cases) {
        const auto list = motion(c.motion, shift);
        for (TaskType task : {TT_Tracking, TT_Compensation}) {
            const std::string name =
                std::string("Auto_") + c.name + (task == TT_Tracking ? "_Tracking" : "_Compensation");
            SCOPED_TRACE(name);
            EXPECT_EQ(text_export(Transformations(3, &list, shift, 0.0f, task, EM_Auto), 200, 100), golden(name));
        }
    }
}

// For each simpler motion "Auto" picks its model, and writes that model's
// text, under both tasks (the choice looks at the recorded affines only).
TEST(GoldenKeyframes, AutoPicksTheSimplestModelThatFits)
{
    const Affine shift = Affine::translation(4, -2);
    const struct {
        Motion motion;
        ExportModel expected;
    } cases[] = {{Motion::translation, EM_Translation},
                 {Motion::rigid, EM_Rigid},
                 {Motion::similarity, EM_RigidScale},
                 {Motion::affine, EM_Affine3}};
    for (const auto& c : cases) {
        const auto list = motion(c.motion, shift);
        for (TaskType task : {TT_Tracking, TT_Compensation}) {
            SCOPED_TRACE(static_cast<int>(c.expected) * 10 + task);
            const Transformations automatic(3, &list, shift, 0.5f, task, EM_Auto);
            const Transformations explicit_model(3, &list, shift, 0.5f, task, c.expected);
            EXPECT_EQ(choose_export_model(automatic, 200, 100), c.expected);
            EXPECT_EQ(text_export(automatic, 200, 100), text_export(explicit_model, 200, 100));
        }
    }
}

} // namespace
