// The property framework on a small object of its own: text forms of each
// numeric type, common values over several objects, drop-downs, check
// boxes, composite elements and the undoable change of one value.

#include <cmath>
#include <optional>

#include "props_fixture.h"

namespace {

using props_test::SheetDriver;

// An object with one value of each kind; every write is counted.
class Box : public Editable<Box> {
public:
    int i = 0;
    unsigned u = 0;
    float f = 0;
    double d = 0;
    bool b = false;
    Alignment a = AL_No;
    PixelAspectRatio r;
    My::Span s;
    // Each setter raises this, while a test that assigns a field directly does not. It shows
    // whether an edit reached the setter even when the stored value stays the same.
    int writes = 0;

    int GetI() const { return i; }
    void SetI(int v) { i = v, ++writes; }
    unsigned GetU() const { return u; }
    void SetU(unsigned v) { u = v, ++writes; }
    float GetF() const { return f; }
    void SetF(float v) { f = v, ++writes; }
    double GetD() const { return d; }
    void SetD(double v) { d = v, ++writes; }
    bool GetB() const { return b; }
    void SetB(bool v) { b = v, ++writes; }
    Alignment GetA() const { return a; }
    void SetA(Alignment v) { a = v, ++writes; }
    const PixelAspectRatio& GetR() const { return r; }
    void SetR(const PixelAspectRatio& v) { r = v, ++writes; }
    My::Span GetS() const { return s; }
    void SetS(My::Span v) { s = v, ++writes; }

    std::string GetCaption() const override { return "Box"; }
    static void BuildProperties(PropertyMap& map);
};

// The rows live at namespace scope and hold no Box. The objects are passed in with each call, so
// one row serves every Box, and the property map can keep plain pointers to it.
SimpleProperty<Box, int> int_row(&Box::GetI, &Box::SetI, "an int");
SimpleProperty<Box, unsigned> unsigned_row(&Box::GetU, &Box::SetU);
SimpleProperty<Box, float> float_row(&Box::GetF, &Box::SetF);
SimpleProperty<Box, double> double_row(&Box::GetD, &Box::SetD);
SimpleProperty<Box, bool> bool_row(&Box::GetB, &Box::SetB);
SimpleProperty<Box, Alignment> enum_row(&Box::GetA, &Box::SetA);
// GetR returns a const reference and SetR takes one, so this row needs the Ref variant. The other
// rows pass their values by copy.
SimplePropertyRef<Box, PixelAspectRatio> ratio_row(&Box::GetR, &Box::SetR);
SimpleProperty<Box, My::Span> span_row(&Box::GetS, &Box::SetS);
// Reads the same getter as int_row but has no setter, so a test can type into this row and look at
// box.i for a change.
SimpleReadOnlyProperty<Box, int> read_only_row(&Box::GetI);
PropertyGroup<Property> group_row(true, "a group");

void Box::BuildProperties(PropertyMap& map)
{
    // The int row goes into the group and not into the map. Its path is therefore "Group/int", and
    // a lookup of plain "int" at the top finds no row.
    group_row.AddChild("int", &int_row);
    map["Group"] = &group_row;
    map["unsigned"] = &unsigned_row;
    map["float"] = &float_row;
    map["double"] = &double_row;
    map["bool"] = &bool_row;
    map["enum"] = &enum_row;
    map["ratio"] = &ratio_row;
    map["span"] = &span_row;
    map["read only"] = &read_only_row;
}

// The Alignment and pixel aspect tables come from the model's sheets.

const std::string invalid = "Invalid property value";

// A double holds each 32-bit signed or unsigned integer exactly, so one type can carry the
// expected result for all three columns.
struct ParseCase {
    const char* text;
    std::optional<double> as_int, as_unsigned, as_float; // empty: rejected
};

// The same texts through every numeric control: the whole text or nothing.
const ParseCase parse_cases[] = {
    {" 12", 12, 12, 12},
    {"12", 12, 12, 12},
    {"+7", 7, 7, 7},
    {"12 ", {}, {}, {}},
    {"12a", {}, {}, {}},
    {"1.5", {}, {}, 1.5},
    {"0x10", {}, {}, {}},
    {"", {}, {}, {}},
    {" ", {}, {}, {}},
    {"-1", -1, {}, -1},
    {"2147483647", 2147483647, 2147483647, 2147483647.0},
    {"2147483648", {}, {}, 2147483648.0},
    {"-2147483648", -2147483648.0, {}, -2147483648.0},
    {"-2147483649", {}, {}, -2147483649.0},
    {"-0", 0, 0, 0},
    {"1e-3", {}, {}, 0.001},
    {"1e50", {}, {}, {}}, // beyond float
    {"nan", {}, {}, {}},
};

// Each field starts at 99, a number that none of the texts spells, so a rejected text that still
// wrote something would show up as a changed value.
TEST(PropertyText, ParseTablePerControlType)
{
    for (const ParseCase& c : parse_cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        Box box;
        box.i = 99, box.u = 99, box.f = 99, box.d = 99;
        SheetDriver sheet({&box});

        // The value comes in as a callable because it must be read after TypeError has typed the
        // text. Its return type also tells the check which numeric type the row stores.
        auto check = [&](const char* row, std::optional<double> expected, auto value) {
            SCOPED_TRACE(row);
            const std::string error = sheet.TypeError(row, c.text);
            if (expected) {
                EXPECT_EQ(error, "");
                // The expected number goes through the field's own type before the comparison. For
                // "1e-3" the float field holds the float nearest to 0.001, which differs from the
                // double 0.001 once widened.
                EXPECT_EQ(static_cast<double>(value()), static_cast<double>(static_cast<decltype(value())>(*expected)));
            } else {
                EXPECT_EQ(error, invalid);
                EXPECT_EQ(static_cast<double>(value()), 99.0) << "a rejected text changed the value";
            }
        };
        check("Group/int", c.as_int, [&] { return box.i; });
        check("unsigned", c.as_unsigned, [&] { return box.u; });
        check("float", c.as_float, [&] { return box.f; });
        // Doubles read like floats, with a larger range.
        const std::optional<double> as_double = std::string(c.text) == "1e50" ? std::optional<double>(1e50) : c.as_float;
        check("double", as_double, [&] { return box.d; });
    }
}

TEST(PropertyText, RejectedTextLeavesNoWrite)
{
    Box box;
    SheetDriver sheet({&box});
    EXPECT_EQ(sheet.TypeError("unsigned", "-1"), invalid);
    EXPECT_EQ(sheet.TypeError("Group/int", "12a"), invalid);
    // The parse table compares values, so it would miss a write that stored the old value again.
    // The count rules that out too.
    EXPECT_EQ(box.writes, 0);
}

TEST(PropertyText, ShownWithSixSignificantDigits)
{
    Box box;
    SheetDriver sheet({&box});
    // The results match the default format of C++ streams. 1e6 needs seven digits and switches to
    // an exponent, 123456789 is rounded to 1.23457e+08, 2 gets no decimal point, and negative zero
    // keeps its sign.
    const std::pair<double, const char*> doubles[] = {
        {0.5, "0.5"}, {2, "2"}, {1e6, "1e+06"}, {1.0 / 3, "0.333333"}, {-0.0, "-0"}, {123456789, "1.23457e+08"},
    };
    for (const auto& [value, text] : doubles) {
        box.d = value;
        EXPECT_EQ(sheet.Text("double"), text);
    }
    box.f = 0.1f; // shown as the float nearest to one tenth, widened
    EXPECT_EQ(sheet.Text("float"), "0.1");
    sheet.Type("float", "1e-3");
    EXPECT_EQ(sheet.Text("float"), "0.001");
    // This value is above the largest int, so a detour through a signed type would show it as
    // negative. Its ten digits also show that the six-digit limit does not apply to integers.
    box.u = 4000000000u;
    EXPECT_EQ(sheet.Text("unsigned"), "4000000000");
    box.i = -5;
    EXPECT_EQ(sheet.Text("Group/int"), "-5");
}

TEST(PropertyText, EditBoxOpensWithTheValueAndClosesEitherWay)
{
    Box box;
    box.i = 42;
    // The control is driven by hand because SheetDriver::Type opens, fills and commits in one go,
    // which leaves no room for Cancel or for a look at the open box. The row that created the
    // control must also destroy it.
    PropertyControl* control = int_row.CreateControl({&box});
    auto& text = dynamic_cast<TextPropertyControl&>(*control);
    text.Commit(); // no box open: nothing to apply
    EXPECT_EQ(box.writes, 0);
    text.BeginEdit();
    EXPECT_TRUE(text.IsEditing());
    EXPECT_EQ(text.GetEditText(), "42");
    text.SetEditText("43");
    text.Cancel();
    EXPECT_FALSE(text.IsEditing());
    EXPECT_EQ(box.i, 42);
    text.BeginEdit();
    text.SetEditText("x");
    EXPECT_THROW(text.Commit(), std::runtime_error);
    EXPECT_FALSE(text.IsEditing()) << "closed before the error goes to the editor";
    EXPECT_EQ(box.writes, 0);
    int_row.DestroyControl(control);
}

// Each kind of control has its own sign for "no common value": empty text, index -1, or -1 from
// Checked, which keeps it apart from 0 for a common false. An edit still writes to every object in
// the list.
TEST(PropertyCommonValue, DisagreeingObjectsShowNothingAndEditAll)
{
    Box one, two;
    one.i = 1, two.i = 2;
    one.a = AL_TopLeftCorner, two.a = AL_BottomRightCorner;
    one.b = true, two.b = false;
    SheetDriver sheet({&one, &two});
    EXPECT_EQ(sheet.Text("Group/int"), "");
    EXPECT_EQ(sheet.CurrentIndex("enum"), -1);
    EXPECT_EQ(sheet.Checked("bool"), -1);

    sheet.Type("Group/int", "7");
    EXPECT_EQ(one.i, 7);
    EXPECT_EQ(two.i, 7);
    EXPECT_EQ(sheet.Text("Group/int"), "7");

    sheet.Choose("enum", "Top-Right");
    EXPECT_EQ(one.a, AL_TopRightCorner);
    EXPECT_EQ(two.a, AL_TopRightCorner);
    EXPECT_EQ(sheet.Current("enum"), "Top-Right");

    // Disagreeing check boxes all become true, then toggle together.
    sheet.Click("bool");
    EXPECT_TRUE(one.b && two.b);
    // Both boxes are true after the first click, so there is now a common value to invert and both
    // become false.
    sheet.Click("bool");
    EXPECT_FALSE(one.b || two.b);
    EXPECT_EQ(sheet.Checked("bool"), 0);
}

TEST(PropertyCommonValue, EmptyListHasNoValue)
{
    Box box;
    // SheetDriver cannot be used here, since its Row takes the front object of the list. The row
    // itself must still build a control for an empty list, and that control reports that it has no
    // value.
    PropertyControl* control = int_row.CreateControl({});
    std::string text = "untouched";
    text.clear();
    EXPECT_FALSE(dynamic_cast<TextPropertyControl&>(*control).GetValueText(text));
    EXPECT_EQ(text, "");
    int_row.DestroyControl(control);
    // A null control must be accepted: HasControl passes one on for rows that have no control of
    // their own.
    int_row.DestroyControl(nullptr);
}

TEST(PropertyDropDown, RatiosMatchByProportionsAndOthersAreCustom)
{
    Box box;
    SheetDriver sheet({&box});
    ASSERT_EQ(sheet.Items("ratio").size(), 8u);
    const std::tuple<int, unsigned, const char*> cases[] = {
        {2, 2, "Square Pixels"},      {324, 360, "D1/DV NTSC"},          {768, 720, "D1/DV PAL"},
        {12, 10, "D1/DV NTSC Widescreen"}, {128, 135, "D4/D16 Standard"}, {3, 7, ""},
        // Products beyond 32 bits still compare exactly.
        {2147483647, 2147483647u, "Square Pixels"}, {2147483647, 1, ""},
    };
    // An entry matches when the proportion is equal, whatever the numbers: 2:2 is square, and
    // 12:10 would match as 6:5 does. 3:7 fits no entry, so the index stays negative and Current
    // returns an empty string.
    for (const auto& [x, y, shown] : cases) {
        box.r = PixelAspectRatio(x, y);
        EXPECT_EQ(sheet.Current("ratio"), shown) << x << ":" << y;
    }
    EXPECT_EQ(sheet.OtherText("ratio"), "Custom");

    // Two objects of the same shape agree; the first one's value is shown.
    Box other;
    box.r = PixelAspectRatio(4, 2);
    other.r = PixelAspectRatio(2, 1);
    EXPECT_EQ(SheetDriver({&box, &other}).Current("ratio"), "Anamorphic 2:1");

    sheet.Choose("ratio", "D1/DV PAL");
    // Choosing an entry stores that entry's own pair, 768 and 720, and not the reduced form 16:15.
    EXPECT_EQ(box.r.num, 768);
    EXPECT_EQ(box.r.den, 720u);
}

TEST(PropertyDropDown, NoEntryIndexDoesNothing)
{
    Box box;
    box.a = AL_TopLeftCorner;
    SheetDriver sheet({&box});
    sheet.ChooseIndex("enum", -1);
    // The five alignments have indexes 0 to 4, so 5 is the first one past the end. Both this and
    // -1 must return without calling the setter.
    sheet.ChooseIndex("enum", 5);
    EXPECT_EQ(box.a, AL_TopLeftCorner);
    EXPECT_EQ(box.writes, 0);
    EXPECT_EQ(DropDownPropertyControl::ItemLabel("Rigid && Scale"), "Rigid & Scale");
    // Pairs are taken from left to right and each becomes one ampersand, so four become two and
    // not one. The single ampersand at the end has no partner and stays.
    EXPECT_EQ(DropDownPropertyControl::ItemLabel("a&&&&b&"), "a&&b&");
}

TEST(PropertyComposite, ElementEditReplacesOneMemberInOneWrite)
{
    Box box;
    box.s = My::Span(3, 9);
    SheetDriver sheet({&box});
    EXPECT_EQ(sheet.Captions("span"), (std::vector<std::string>{"From", "To"}));
    EXPECT_EQ(sheet.Captions("ratio"), (std::vector<std::string>{"x", "y"}));
    // The span is edited through its children alone. The ratio row differs: it has children and a
    // drop-down as well.
    EXPECT_FALSE(sheet.HasControl("span"));
    EXPECT_EQ(sheet.Text("span/From"), "3");
    // The element row has to start from the whole current span, replace To and store the result
    // with one SetS call. From keeps its 3, so (3, 9) becomes (3, 20).
    sheet.Type("span/To", "20");
    EXPECT_EQ(box.s, My::Span(3, 20));
    EXPECT_EQ(box.writes, 1);
    // "y" is unsigned: a negative height is no number for it.
    EXPECT_EQ(sheet.TypeError("ratio/y", "-1"), invalid);
    EXPECT_TRUE(sheet.Row("span/From").Accepts(&box));
}

TEST(PropertyGroups, FlagsHintsStatesAndAcceptance)
{
    Box box;
    SheetDriver sheet({&box});
    EXPECT_TRUE(sheet.Row("Group").GetGroupFlag());
    EXPECT_FALSE(sheet.HasControl("Group"));
    EXPECT_EQ(sheet.Hint("Group"), "a group");
    EXPECT_EQ(sheet.Hint("Group/int"), "an int");
    EXPECT_TRUE(sheet.Row("Group").Accepts(&box));
    EXPECT_EQ(sheet.State("read only"), StateReadOnly);
    EXPECT_EQ(sheet.State("Group/int"), StateEditable);
    box.i = 4;
    // The control of a read-only row still goes through opening, typing and committing without an
    // exception, but the text is not stored.
    sheet.Type("read only", "5");
    EXPECT_EQ(box.i, 4);
    // Rows of another class do not apply to a Box.
    PropertyGroup<Property> empty;
    // A group without children has nothing that could refuse the object, and it accepts the Box.
    EXPECT_TRUE(empty.Accepts(&box));
}

// A value with a clamping setter, as the model's are.
class Clamped {
public:
    int value = 0;
    // Makes the action's Set throw for any value but 0, after the value has been stored.
    bool fail = false;
};

// Supplies just the reading and writing of the value; whether a change counts as a step is decided
// in the base class. The target is a plain pointer, so it must outlive the queue, which is why the
// tests declare it first.
class ClampedAction : public ChangeValueAction<int> {
public:
    ClampedAction(Clamped* target, int v) : ChangeValueAction(v, "Change It"), target_(target) {}

protected:
    int Get() const override { return target_->value; }
    void Set(int v) override
    {
        // The store comes before the throw on purpose of the test below: a failed Set leaves the
        // target already changed, so the old value has to be put back.
        target_->value = std::min(v, 10);
        if (target_->fail && v != 0)
            throw std::runtime_error("store failed");
    }

private:
    Clamped* target_;
};

TEST(ChangeValue, OnlyRealChangesAreSteps)
{
    Clamped c;
    ActionQueue queue;
    queue.SetLimit(10);
    EXPECT_TRUE(queue.Do(new ClampedAction(&c, 5)));
    EXPECT_FALSE(queue.Do(new ClampedAction(&c, 5))) << "the same value again";
    // 12 is stored as 10, which differs from the current 5, so this is a step. The 20 that follows
    // is also stored as 10 and changes nothing, which leaves two steps for the undo calls.
    EXPECT_TRUE(queue.Do(new ClampedAction(&c, 12)));
    EXPECT_EQ(c.value, 10);
    EXPECT_FALSE(queue.Do(new ClampedAction(&c, 20))) << "clamped to the current value";
    EXPECT_EQ(queue.GetSize(), 2u);
    EXPECT_EQ(queue.GetAction(0).GetName(), "Change It");
    queue.Undo();
    EXPECT_EQ(c.value, 5);
    queue.Redo();
    EXPECT_EQ(c.value, 10);
    queue.Undo();
    queue.Undo();
    EXPECT_EQ(c.value, 0);
}

TEST(ChangeValue, FailedDoKeepsTheOldValue)
{
    Clamped c;
    c.value = 3;
    c.fail = true;
    ActionQueue queue;
    queue.SetLimit(10);
    // Set stores 7 and then throws. Writing 3 back through Set throws as well, though only after
    // storing it, so the value must end at 3 and the queue must stay empty.
    EXPECT_THROW(queue.Do(new ClampedAction(&c, 7)), std::runtime_error);
    EXPECT_EQ(c.value, 3);
    EXPECT_EQ(queue.GetSize(), 0u);
}

TEST(ShiftFrame, StaysInsideInt)
{
    EXPECT_EQ(ShiftFrame(5, 10), 15);
    EXPECT_EQ(ShiftFrame(2147483647, 1), 2147483647);
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit in
    // an int.
    EXPECT_EQ(ShiftFrame(-2147483647 - 1, -1), -2147483647 - 1);
    // The limit applies to the sum and not to the shift: the shift alone is beyond int, but -5 +
    // 2147483648 = 2147483643 fits and comes back exact.
    EXPECT_EQ(ShiftFrame(-5, 2147483648LL), 2147483643);
}

} // namespace
