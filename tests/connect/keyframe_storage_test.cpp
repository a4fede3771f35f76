/*
 * Drives AE5KeyframeData by hand and compares the text it puts into a string stream. The
 * constructor writes the header, section heads and rows follow in the order of the calls, and the
 * destructor writes the trailer. Tests of the whole text therefore close a scope around the object
 * first, while the others note the stream's length and compare only what is added after it. A row
 * is laid out by the columns of the section opened last.
 */
#include "connect/keyframe_storage.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Matches a rate of 25, a 720 by 576 source and a pixel ratio of 1; tests that compare with it
// must construct the object with these values.
const std::string header_25_720_576 =
    "Adobe After Effects 5.0 Keyframe Data\n\n\tUnits Per Second\t25\n\tSource Width\t720\n"
    "\tSource Height\t576\n\tSource Pixel Aspect Ratio\t1\n\tComp Pixel Aspect Ratio\t1\n";
const std::string trailer = "\n\nEnd of Keyframe Data\n";

TEST(KeyframeData, HeaderSectionAndTrailerOfAPositionTrack)
{
    std::ostringstream out;
    {
        AE5KeyframeData data(out, 0, 2, 25, 720, 576, 1.0f);
        EXPECT_EQ(data.first_frame, 0);
        // The end is one past the last frame: first frame 0 and count 2 give 2.
        EXPECT_EQ(data.end_frame, 2);
        EXPECT_EQ(data.source_width, 720);
        EXPECT_EQ(data.source_height, 576);
        // The header is already in the stream before any section begins.
        EXPECT_EQ(out.str(), header_25_720_576);
        data.BeginLayerProperty(1);
        // Two values go into a section with three value columns, so the Z column is filled with 0.
        data.WriteRow2(0, 360, 288);
        data.WriteRow2(1, 370.5, 288);
    }
    // The trailer is expected only here, because the object was destroyed at the end of the inner
    // scope.
    EXPECT_EQ(out.str(), header_25_720_576 + "\nPosition\n\tFrame\tX pixels\tY pixels\tZ pixels\n" +
                             "\t0\t360\t288\t0\n\t1\t370.5\t288\t0\n" + trailer);
}

TEST(KeyframeData, PixelAspectRatioIsWidenedFromFloat)
{
    // As a double, 0.9f is about 0.89999998; printed with six significant digits it becomes 0.9
    // again.
    std::ostringstream out;
    { AE5KeyframeData data(out, 3, 1, 29.97, 720, 480, 0.9f); }
    EXPECT_NE(out.str().find("\tUnits Per Second\t29.97\n"), std::string::npos);
    EXPECT_NE(out.str().find("\tSource Pixel Aspect Ratio\t0.9\n\tComp Pixel Aspect Ratio\t0.9\n"),
              std::string::npos);
}

// Each section's head, and how a row of one or two values fills the
// section's columns.
TEST(KeyframeData, SectionHeadsAndColumns)
{
    struct Case {
        const char* effect; // null: a layer property
        int number;
        const char* head;
        const char* row1; // WriteRow1(5, 2)
        const char* row2; // WriteRow2(5, 2, 3)
    };
    // Missing values are filled with zeros up to the section's column count, so WriteRow1(5, 2)
    // gives "5 2 0 0" under Position. In a section with one value column WriteRow2 is expected to
    // print both values with no line end after them.
    const Case cases[] = {
        {nullptr, 1, "\nPosition\n\tFrame\tX pixels\tY pixels\tZ pixels\n", "\t5\t2\t0\t0\n", "\t5\t2\t3\t0\n"},
        {nullptr, 2, "\nScale\n\tFrame\tX percent\tY percent\tZ percent\n", "\t5\t2\t0\t0\n", "\t5\t2\t3\t0\n"},
        {nullptr, 3, "\nRotation\n\tFrame\tdegrees\n", "\t5\t2\n", "\t5\t2\t3"},
        {"Transform", 2, "\nPosition\tTransform\tEffect Parameter #2\n\tFrame\tX pixels\tY pixels\n", "\t5\t2\t0\n",
         "\t5\t2\t3\n"},
        {"Transform", 3, "\nUniform Scale\tTransform\tEffect Parameter #3\n\tFrame\n", "\t5\t2\n", "\t5\t2\t3"},
        {"Transform", 4, "\nScale Height\tTransform\tEffect Parameter #4\n\tFrame\n", "\t5\t2\n", "\t5\t2\t3"},
        {"Transform", 5, "\nScale Width\tTransform\tEffect Parameter #5\n\tFrame\n", "\t5\t2\n", "\t5\t2\t3"},
        {"Transform", 6, "\nSkew\tTransform\tEffect Parameter #6\n\tFrame\n", "\t5\t2\n", "\t5\t2\t3"},
        {"Transform", 7, "\nSkew Axis\tTransform\tEffect Parameter #7\n\tFrame\tdegrees\n", "\t5\t2\n", "\t5\t2\t3"},
        {"Transform", 8, "\nRotation\tTransform\tEffect Parameter #8\n\tFrame\tdegrees\n", "\t5\t2\n", "\t5\t2\t3"},
        {"Corner Pin", 1, "\nUpper Left\tCorner Pin\tEffect Parameter #1\n\tFrame\tX pixels\tY pixels\n",
         "\t5\t2\t0\n", "\t5\t2\t3\n"},
        {"Corner Pin", 2, "\nUpper Right\tCorner Pin\tEffect Parameter #2\n\tFrame\tX pixels\tY pixels\n",
         "\t5\t2\t0\n", "\t5\t2\t3\n"},
        {"Corner Pin", 3, "\nLower Left\tCorner Pin\tEffect Parameter #3\n\tFrame\tX pixels\tY pixels\n",
         "\t5\t2\t0\n", "\t5\t2\t3\n"},
        {"Corner Pin", 4, "\nLower Right\tCorner Pin\tEffect Parameter #4\n\tFrame\tX pixels\tY pixels\n",
         "\t5\t2\t0\n", "\t5\t2\t3\n"},
    };
    for (const Case& c : cases) {
        // A std::string must not be built from a null pointer, so layer properties get a word of
        // their own in the trace.
        SCOPED_TRACE(std::string(c.effect ? c.effect : "layer") + " " + std::to_string(c.number));
        std::ostringstream out;
        AE5KeyframeData data(out, 0, 1, 25, 720, 576, 1.0f);
        // Measured after the constructor has run, so the header stays out of the comparison.
        const std::size_t start = out.str().size();
        if (c.effect) {
            // The name has to be set before the parameter, since the two together select the
            // section.
            data.SetEffectName(c.effect);
            data.BeginEffectProperty(c.number);
        } else {
            data.BeginLayerProperty(c.number);
        }
        // The head is written when the section begins, not with its first row.
        EXPECT_EQ(out.str().substr(start), c.head);
        const std::size_t rows = out.str().size();
        data.WriteRow1(5, 2);
        data.WriteRow2(5, 2, 3);
        EXPECT_EQ(out.str().substr(rows), std::string(c.row1) + c.row2);
    }
}

TEST(KeyframeData, UnknownSectionsWriteNothingAndKeepTheColumns)
{
    std::ostringstream out;
    AE5KeyframeData data(out, 0, 1, 25, 720, 576, 1.0f);
    // Opens a known layout first, so that the row at the end shows whether one of the refused
    // calls below changed it.
    data.BeginLayerProperty(3); // one column
    const std::size_t start = out.str().size();
    data.SetEffectName("Transform");
    data.BeginEffectProperty(1);  // Transform has no parameter 1
    data.BeginEffectProperty(9);
    data.SetEffectName("transform"); // case counts
    data.BeginEffectProperty(2);
    data.SetEffectName("Corner Pin");
    data.BeginEffectProperty(5);
    data.BeginLayerProperty(4);
    // Had "Corner Pin" still been set, this would write the Upper Left head. Even the unknown
    // layer property 4 clears the name.
    data.BeginEffectProperty(1); // the layer property cleared the effect name
    data.WriteRow1(12, 30);
    // One value followed by a line end is the layout of the layer's Rotation, so that section is
    // still in force, and none of the refused calls wrote a head.
    EXPECT_EQ(out.str().substr(start), "\t12\t30\n");
}

TEST(KeyframeData, NumbersHaveSixSignificantDigits)
{
    std::ostringstream out;
    AE5KeyframeData data(out, 0, 1, 25, 720, 576, 1.0f);
    data.BeginLayerProperty(3);
    const std::size_t start = out.str().size();
    // 1234.5678 is rounded to 1234.57, 360.0 loses its decimal point, and a value below 0.0001 in
    // size switches to exponent form.
    data.WriteRow1(0, 1234.5678);
    data.WriteRow1(1, 360.0);
    data.WriteRow1(2, -0.000012345678);
    EXPECT_EQ(out.str().substr(start), "\t0\t1234.57\n\t1\t360\n\t2\t-1.23457e-05\n");
}

} // namespace
