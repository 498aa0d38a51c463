// Coprocessor start-up on the scripted machine: the "87=" entry and its
// NUMORA_87 alias, the probe, the routing of numora and the refusal of
// numora87 (always on a host without an x87).
#include "calc/main/main.h"
#include "calc/numeric/calc_number.h"
#include "calc/numeric/x87.h"
#include "dosio/scripted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace numora::main {
namespace {

namespace scripted = dosio::scripted;

struct Case {
    const char* name;
    std::vector<std::string> environment;
    bool hide_x87;
    bool required;
    int type;             // CoprocessorType after start-up; -1: refused
    bool software;        // UseSoftware80 after start-up
    int type_without_x87; // the same on a host without one, which always emulates
};

TEST(CoprocessorStartup, EnvironmentProbeAndRouting)
{
    const Case cases[] = {
        {"probe finds the x87", {"PATH=C:\\"}, false, false, 3, false, 0},
        {"probe finds none", {}, true, false, 0, true, 0},
        {"87=N emulates", {"87=N"}, false, false, 0, true, 0},
        {"87=n emulates", {"87=n"}, false, false, 0, true, 0},
        {"87= empty is no", {"87="}, false, false, 0, true, 0},
        {"87=Y skips the probe", {"87=Y"}, true, false, 3, true, 3},
        {"87=yes", {"87=yes"}, false, true, 3, false, -1},
        {"numora87 with 87=Y on a host without an x87", {"87=Y"}, true, true, -1, false, -1},
        {"NUMORA_87=N emulates", {"NUMORA_87=N"}, false, false, 0, true, 0},
        {"NUMORA_87=Y skips the probe", {"NUMORA_87=Y"}, true, false, 3, true, 3},
        {"87= before NUMORA_87=", {"NUMORA_87=N", "87=Y"}, false, false, 3, false, 3},
        {"only the whole name counts", {"NUMORA_877=N", "NUMORA_8=N"}, false, false, 3, false, 0},
        {"numora87 with NUMORA_87=N", {"NUMORA_87=N"}, false, true, -1, false, -1},
        {"first entry decides", {"A=1", "87=N", "87=Y"}, false, false, 0, true, 0},
        {"only a leading 87= counts", {"X87=N"}, false, true, 3, false, -1},
        {"numora87 with 87=N", {"87=N"}, false, true, -1, false, -1},
        {"numora87 without x87", {}, true, true, -1, false, -1},
    };
    for (Case c : cases) {
        if (!numeric::x87::Available()) {
            c.type = c.type_without_x87;
            c.software = true;
        }
        scripted::Setup setup;
        setup.environment = c.environment;
        setup.hide_x87 = c.hide_x87;
        scripted::Start(setup);
        numeric::UseSoftware80 = !c.software; // start-up must set it either way
        numeric::CoprocessorType = 99;
        int exit_code = -1;
        try {
            CoprocessorStartup(c.required);
        } catch (const scripted::ScriptedExit& exit) {
            exit_code = exit.code;
        }
        if (c.type < 0) {
            EXPECT_EQ(exit_code, 255) << c.name;
            EXPECT_EQ(scripted::ScreenText(), "Numeric co-processor required\n") << c.name;
            // CR LF: the cursor waits at the start of the next row.
            EXPECT_EQ(dosio::GetCursorPos(0), dosio::MakeCursor(1, 0)) << c.name;
        } else {
            EXPECT_EQ(exit_code, -1) << c.name;
            EXPECT_EQ(numeric::CoprocessorType, c.type) << c.name;
            EXPECT_EQ(numeric::UseSoftware80, c.software) << c.name;
            EXPECT_EQ(scripted::ScreenText(), "") << c.name;
        }
    }
    numeric::UseSoftware80 = false;
}

} // namespace
} // namespace numora::main
