#include "swaprun/rename.h"

#include <gtest/gtest.h>

#include <string>

#include "far_fixture.h"
#include "shared.h"
#include "swaprun/state.h"

using namespace std::string_literals;

namespace {

constexpr uint16_t kSeg = 0x3000;
constexpr uint16_t kName = 0x0100;
constexpr uint16_t k07 = '0' | '7' << 8;  // StationId '07', low byte first

struct Case {
    const char* what;
    std::string name;  // without its NUL
    std::string expected;
    std::string after = "";  // behind the NUL, which no search reaches
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class RenameForStation : public ::testing::TestWithParam<Case> {};

TEST_P(RenameForStation, RewritesTheFirstMatchOnly) {
    const Case& c = GetParam();
    poison(kSeg, 'D');  // a read past the NUL would see more of a pattern
    put_bytes(kSeg, kName, c.name + '\0' + c.after);
    swaprun_state.station_id = k07;
    rename_for_station(kName, kSeg);
    EXPECT_EQ(get_string(kSeg, kName), c.expected) << c.what;
    uint16_t behind = (uint16_t)(kName + c.name.size() + 1);
    for (size_t i = 0; i < c.after.size(); ++i)
        EXPECT_EQ(far_read8(kSeg, (uint16_t)(behind + i)), (uint8_t)c.after[i]) << c.what << ": written past the NUL";
    EXPECT_EQ(far_read8(kSeg, (uint16_t)(behind + c.after.size())), 'D') << c.what << ": written past the NUL";
    EXPECT_EQ(far_read8(kSeg, kName - 1), 'D') << c.what << ": written before the name";
}

const Case kCases[] = {
    {"data file behind drive and dirs", "C:\\3D\\DEF_DATA.3D", "C:\\3D\\DE07DATA.3D"},
    {"lower case", "def_data.3d", "de07data.3d"},
    {"config file", "3DCONFIG.3DS", "3DCONF07.3DS"},
    {"config file, mixed case, with dirs", "A:\\X\\3dConfig.3ds", "A:\\X\\3dConf07.3ds"},
    {"pattern inside a longer name", "MYDEF_DATA.3DX", "MYDE07DATA.3DX"},
    {"two data patterns: the first only", "DEF_DATA.3D\\DEF_DATA.3D", "DE07DATA.3D\\DEF_DATA.3D"},
    {"both patterns: data change only", "3DCONFIG.3DS\\DEF_DATA.3D", "3DCONFIG.3DS\\DE07DATA.3D"},
    {"no pattern", "C:\\3D\\OTHER.3D", "C:\\3D\\OTHER.3D"},
    {"empty name", "", ""},
    {"data pattern cut by the NUL", "C:\\DEF_DATA.3", "C:\\DEF_DATA.3"},
    {"config pattern cut by the NUL", "3DCONFIG.3D", "3DCONFIG.3D"},
    {"partial match, then a full one", "DEF_DEF_DATA.3D", "DEF_DE07DATA.3D"},
    // the name ends at its NUL, as a block's string would not
    {"a config name behind the NUL", "C:\\3D\\OTHER.3D", "C:\\3D\\OTHER.3D", "3DCONFIG.3DS"},
    {"a data name behind the NUL", "3DCONFIG.3D", "3DCONFIG.3D", "DEF_DATA.3D"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RenameForStation, ::testing::ValuesIn(kCases), ByWhat());

TEST(RenameForStationBytes, LowByteGoesFirst) {
    poison(kSeg, 0);
    put_bytes(kSeg, kName, "DEF_DATA.3D\0"s);
    swaprun_state.station_id = 0x4241;  // 'A' low, 'B' high
    rename_for_station(kName, kSeg);
    EXPECT_EQ(get_string(kSeg, kName), "DEABDATA.3D");
}

}  // namespace
