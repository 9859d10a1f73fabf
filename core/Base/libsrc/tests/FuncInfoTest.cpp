// Trace frames: the exact Entering/Leaving lines with MXRFUNCTRACE=YES,
// silence otherwise; the call depth counts only frames that trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "BasePtrLst.h"
#include "CoreTestClasses.h"
#include "FuncInfo.h"

namespace {

// Sets MXRFUNCTRACE (null: unset) and makes the next frame decide again;
// restores both afterwards.
class TraceEnv : public ::testing::Test {
protected:
    // Unsets the variable and puts the flag back to 0, so the next test's first frame decides
    // again from an environment without MXRFUNCTRACE, which leaves tracing off.
    void TearDown() override {
        unsetenv("MXRFUNCTRACE");
        FuncInfo::SetTraceFlag(0);
    }
    // The flag is reset to 0 after the environment changes because a flag already decided at 1 or
    // -1 is kept, and the environment is not read again until a reset (see
    // FlagSwitchesWithoutTheEnvironmentAndResetRereadsIt).
    static void Use(const char* value) {
        if (value != nullptr)
            setenv("MXRFUNCTRACE", value, 1);
        else
            unsetenv("MXRFUNCTRACE");
        FuncInfo::SetTraceFlag(0);
    }
    // Runs f with standard error captured and returns what f wrote there, which is where frames
    // print their Entering and Leaving lines.
    template <class F>
    static std::string Captured(F&& f) {
        ::testing::internal::CaptureStderr();
        f();
        return ::testing::internal::GetCapturedStderr();
    }
};

// Opens three nested frames and stores the open-frame count seen inside each. The parameter counts
// 0, 2 and 3 print as (), (,) and (,,), one comma fewer than the count. With tracing on the counts
// are 1, 2 and 3; with it off they all stay at the base.
void ThreeNestedFrames(int* depths) {
    MXR_FRAME("Outer", "f", 0, "Outer.c");
    depths[0] = FuncInfo::GetCallListSz();
    {
        MXR_FRAME("BasePtrLst", "Append", 2, "BasePtrLst.c");
        depths[1] = FuncInfo::GetCallListSz();
        {
            MXR_FRAME("Inner", "g", 3, "Inner.c");
            depths[2] = FuncInfo::GetCallListSz();
        }
    }
}

// Opens one frame per level of recursion, so Nest(300) has 300 frames open at its deepest call.
void Nest(int n) {
    MXR_FRAME("N", "f", 0, "N.c");
    if (n > 1) Nest(n - 1);
}

}  // namespace

TEST_F(TraceEnv, OffUnlessTheVariableIsExactlyYES) {
    // Only the exact string YES turns tracing on; a different case, surrounding spaces, an extra
    // letter or other true-looking values leave it off.
    const char* values[] = {nullptr, "", "yes", "YES ", " YES", "Y", "YESS", "1"};
    for (const char* v : values) {
        SCOPED_TRACE(v ? v : "(unset)");
        Use(v);
        int depths[3] = {};
        const int base = FuncInfo::GetCallListSz();
        EXPECT_EQ(Captured([&] { ThreeNestedFrames(depths); }), "");
        EXPECT_EQ(depths[0], base) << "no depth is counted while tracing is off";
        EXPECT_EQ(depths[2], base);
        EXPECT_EQ(FuncInfo::GetCallListSz(), base);
        EXPECT_EQ(FuncInfo::IsTraceOn(), 0);
        // Decided off is stored as -1; 0 would mean undecided and make the next frame read the
        // environment again.
        EXPECT_EQ(FuncInfo::GetTraceFlag(), -1);
    }
}

TEST_F(TraceEnv, PrintsIndentedEntryAndExitLines) {
    Use("YES");
    ASSERT_EQ(FuncInfo::GetCallListSz(), 0) << "no frame open around the test body";
    int depths[3] = {};
    // Each line is indented one space per frame already open when its frame was entered, and each
    // Leaving line repeats its Entering line's indent.
    EXPECT_EQ(Captured([&] { ThreeNestedFrames(depths); }),
              "Entering: Outer::f()\n"
              " Entering: BasePtrLst::Append(,)\n"
              "  Entering: Inner::g(,,)\n"
              "  Leaving: Inner::g(,,)\n"
              " Leaving: BasePtrLst::Append(,)\n"
              "Leaving: Outer::f()\n");
    EXPECT_EQ(depths[0], 1);
    EXPECT_EQ(depths[1], 2);
    EXPECT_EQ(depths[2], 3);
    EXPECT_EQ(FuncInfo::GetCallListSz(), 0);
    // Decided on is stored as 1.
    EXPECT_EQ(FuncInfo::GetTraceFlag(), 1);
}

TEST_F(TraceEnv, SwitchingInsideAFrameKeepsTheDepthBalanced) {
    Use(nullptr);
    std::string out = Captured([] {
        MXR_FRAME("Off", "f", 0, "Off.c");  // opened while off: never counted
        FuncInfo::SetTraceFlag(1);
        {
            MXR_FRAME("On", "g", 0, "On.c");
            FuncInfo::SetTraceFlag(-1);  // its exit line is not printed, its depth is undone
        }
        // On was counted when it opened and uncounted when it closed, though tracing was off by
        // then, and Off was never counted, so the count is back to zero.
        EXPECT_EQ(FuncInfo::GetCallListSz(), 0);
        // Tracing is on again before Off closes, yet Off prints no Leaving line because it printed
        // no Entering line.
        FuncInfo::SetTraceFlag(1);
    });
    EXPECT_EQ(out, "Entering: On::g()\n");
    EXPECT_EQ(FuncInfo::GetCallListSz(), 0);
}

TEST_F(TraceEnv, AFrameEnteredWhileOffStaysSilentWhenTracingComesOnInsideIt) {
    Use(nullptr);
    FuncInfo::IsTraceOn();  // decided off: frames test the flag and do nothing else
    // The decision is made and off; Quiet is opened in that state and must stay silent after the
    // switch.
    ASSERT_FALSE(FuncInfo::MayTrace());
    std::string out = Captured([] {
        MXR_FRAME("Quiet", "f", 0, "Quiet.c");
        FuncInfo::SetTraceFlag(1);
        { MXR_FRAME("Loud", "g", 0, "Loud.c"); }
        EXPECT_EQ(FuncInfo::GetCallListSz(), 0);
    });
    // Loud is unindented because the Quiet frame around it was never counted.
    EXPECT_EQ(out, "Entering: Loud::g()\nLeaving: Loud::g()\n");
    EXPECT_EQ(FuncInfo::GetCallListSz(), 0);
}

// Far deeper than frames usually nest: every exit line at its entry's depth.
TEST_F(TraceEnv, DeepNestingKeepsEveryFramesDepth) {
    Use("YES");
    constexpr int kDepth = 300;
    const std::string out = Captured([] { Nest(kDepth); });
    std::vector<std::string> lines;
    // Splits the output at each newline; every trace line ends with one, so none is lost.
    for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 2u * kDepth);
    for (int d = 0; d < kDepth; ++d) {
        const std::string indent(static_cast<std::size_t>(d), ' ');
        ASSERT_EQ(lines[static_cast<std::size_t>(d)], indent + "Entering: N::f()") << d;
        ASSERT_EQ(lines[static_cast<std::size_t>(2 * kDepth - 1 - d)], indent + "Leaving: N::f()") << d;
    }
    EXPECT_EQ(FuncInfo::GetCallListSz(), 0);
}

TEST_F(TraceEnv, LibraryMembersAndCompanionsTraceUnderTheirOwnNames) {
    BasePtr dog(new Dog());
    BasePtrLst lst;
    Use("YES");
    EXPECT_EQ(Captured([&] { lst.GetItemCnt(); }),
              "Entering: BasePtrLst::GetItemCnt()\n"
              "Leaving: BasePtrLst::GetItemCnt()\n");
    // The type test walks the class chain: each level opens its own frame.
    EXPECT_EQ(Captured([&] { dog->IsOfType(Animal::ClassCode); }),
              "Entering: Dog::IsOfType()\n"
              " Entering: Animal::IsOfType()\n"
              " Leaving: Animal::IsOfType()\n"
              "Leaving: Dog::IsOfType()\n");
    // Building a typed pointer from a BasePtr and dropping it gives a constructor frame and then a
    // destructor frame, neither inside the other.
    EXPECT_EQ(Captured([&] { DogPtr typed(dog); }),
              "Entering: DogPtr::DogPtr()\n"
              "Leaving: DogPtr::DogPtr()\n"
              "Entering: DogPtr::~DogPtr()\n"
              "Leaving: DogPtr::~DogPtr()\n");
    // A move shows the frames a copy shows.
    DogPtr held(dog);
    // held is moved from inside the capture; its own destructor runs later, outside any capture.
    EXPECT_EQ(Captured([&] { DogPtr taken(std::move(held)); }),
              "Entering: DogPtr::DogPtr()\n"
              "Leaving: DogPtr::DogPtr()\n"
              "Entering: DogPtr::~DogPtr()\n"
              "Leaving: DogPtr::~DogPtr()\n");
}

// The library's frames and the program's read the flag each from its own
// place: after every switch both trace, or both stay silent.
TEST_F(TraceEnv, LibraryAndProgramFramesFollowEverySwitchAlike) {
    BasePtrLst lst;
    struct Step {
        const char* env;  // MXRFUNCTRACE, null: unset
        int flag;
        bool traced;
    };
    // Flag 0 rereads the environment, 1 forces tracing on and -1 forces it off whatever the
    // environment says, and 7 counts as off.
    const Step steps[] = {
        {nullptr, 0, false}, {nullptr, 1, true}, {nullptr, -1, false}, {"YES", 0, true},
        {"YES", 7, false},   {"YES", 1, true},   {nullptr, 0, false},
    };
    for (const Step& step : steps) {
        // Use first resets the flag to 0 and the step's flag is applied after it, so with flag 0
        // the environment alone decides.
        Use(step.env);
        FuncInfo::SetTraceFlag(step.flag);
        const std::string library = Captured([&] { lst.GetItemCnt(); });
        const std::string program = Captured([] { MXR_FRAME("Program", "f", 0, "Program.c"); });
        EXPECT_EQ(library, step.traced ? "Entering: BasePtrLst::GetItemCnt()\nLeaving: BasePtrLst::GetItemCnt()\n" : "")
            << (step.env ? step.env : "(unset)") << " " << step.flag;
        EXPECT_EQ(program, step.traced ? "Entering: Program::f()\nLeaving: Program::f()\n" : "")
            << (step.env ? step.env : "(unset)") << " " << step.flag;
        // Read after both captures have closed their frames.
        EXPECT_EQ(FuncInfo::MayTrace(), step.traced) << "decided, and no frame open";
    }
}

TEST_F(TraceEnv, FlagSwitchesWithoutTheEnvironmentAndResetRereadsIt) {
    Use(nullptr);
    EXPECT_EQ(FuncInfo::IsTraceOn(), 0);
    FuncInfo::SetTraceFlag(1);
    EXPECT_EQ(Captured([] { MXR_FRAME("A", "b", 1, "A.c"); }), "Entering: A::b()\nLeaving: A::b()\n");
    setenv("MXRFUNCTRACE", "YES", 1);
    // -1 decides off without reading the environment, which is now set to YES; only the reset to 0
    // below makes that value count.
    FuncInfo::SetTraceFlag(-1);
    EXPECT_EQ(FuncInfo::IsTraceOn(), 0) << "decided: the environment is not read again";
    FuncInfo::SetTraceFlag(0);
    EXPECT_EQ(FuncInfo::IsTraceOn(), 1);
    FuncInfo::SetTraceFlag(7);
    EXPECT_EQ(FuncInfo::IsTraceOn(), 0);
}

TEST_F(TraceEnv, ExitLineKeepsTheDepthOfItsEntryLine) {
    Use("YES");
    std::string out = Captured([] {
        MXR_FRAME("A", "f", 0, "A.c");
        // Raises the open-frame count by five and lowers it again before the frame closes, so the
        // Leaving line is unindented like its Entering line.
        FuncInfo::SetCallListSz(FuncInfo::GetCallListSz() + 5);  // as if outer frames were open
        FuncInfo::SetCallListSz(FuncInfo::GetCallListSz() - 5);
    });
    EXPECT_EQ(out, "Entering: A::f()\nLeaving: A::f()\n");
}

TEST(FuncInfo, AccessorsReadAndWriteTheFrame) {
    FuncInfo f("C", "m", 2, "C.c", 40);
    EXPECT_STREQ(f.GetClassName(), "C");
    EXPECT_STREQ(f.GetFuncName(), "m");
    EXPECT_STREQ(f.GetFileName(), "C.c");
    EXPECT_EQ(f.GetParmCnt(), 2);
    EXPECT_EQ(f.GetLineNo(), 40);
    f.SetClassName("D");
    f.SetFuncName("n");
    f.SetFileName("D.c");
    f.SetParmCnt(0);
    f.SetLineNo(7);
    EXPECT_STREQ(f.GetClassName(), "D");
    EXPECT_STREQ(f.GetFuncName(), "n");
    EXPECT_STREQ(f.GetFileName(), "D.c");
    EXPECT_EQ(f.GetParmCnt(), 0);
    EXPECT_EQ(f.GetLineNo(), 7);
}

// A new process decides at its first frame, from its own environment.
TEST(FuncInfoDeathTest, FreshProcessReadsTheEnvironmentOnFirstUse) {
    // The threadsafe style runs the death test in a newly started copy of the test program, so no
    // flag decided by earlier tests reaches the child. The child exits with the empty list's
    // count, 0, and its standard error must show both lines, with the parentheses escaped for the
    // regular expression.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("MXRFUNCTRACE", "YES", 1);
            FuncInfo::SetTraceFlag(0);
            BasePtrLst l;
            std::exit(l.GetItemCnt());
        },
        ::testing::ExitedWithCode(0), "Entering: BasePtrLst::GetItemCnt\\(\\)\nLeaving: BasePtrLst::GetItemCnt\\(\\)");
}

TEST(FuncInfo, ChangingAFramesNamesLeavesItsFunctionsNamesAlone) {
    // Every frame built from this site shares it, but a frame's setters change only that frame, so
    // a later frame from the same site still shows C.
    static constexpr FuncSite site{"C", "m", "C.c", 2, 40};
    {
        FuncInfo f(site);
        f.SetClassName("D");
        EXPECT_STREQ(f.GetClassName(), "D");
        EXPECT_STREQ(f.GetFuncName(), "m") << "the other names are kept";
        EXPECT_EQ(f.GetLineNo(), 40);
    }
    FuncInfo again(site);
    EXPECT_STREQ(again.GetClassName(), "C");
}
