// The lake input beside a positive transport unit: the header sizes the
// per-interface transport flags by the interface capacity and the solute
// tables by the solute count, and every step's advance clears the flags of
// the interfaces in use (the period input itself refuses transport; its
// stop is tested with the period input).

#include "lake_fixture.h"

namespace {

using sim::lak_state;

constexpr int transport_unit = 15;

class lake_transport_test : public lake_test {
 protected:
  void SetUp() override {
    lake_test::SetUp();
    sim::set_lak_stream_view(&streams);  // a run without streams
  }
  fake_streams streams;
  // The header of `count` lakes read as the driver reads it with transport.
  void header_with_transport(int count, int solutes) {
    sim::global_dimensions.SIMULATION_KIND = 1;
    sim::close_unit(in);
    package(std::to_string(count) + " 0\n0.7\n");
    lake_unit = in;
    sim::GWF2LAK7U1AR(lake_unit, 0, transport_unit, 0, solutes);
  }
};

TEST_F(lake_transport_test, HeaderSizesTheTransportTablesByCapacityAndSolutes) {
  grid(2, 3, 4);  // 24 nodes: room for 24 / 2 = 12 interfaces
  header_with_transport(3, 2);
  EXPECT_EQ(lak_state.MXLKND, 12);
  EXPECT_EQ(lak_state.LAK_INTERFACE_TRANSPORT_FLAG.size(), 12u);
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(lak_state.LAK_INTERFACE_TRANSPORT_FLAG(i), 0) << i;
  // Lakes x solutes, zero: nothing in this system fills them.
  EXPECT_EQ(lak_state.CPPT.size(), 6u);
  EXPECT_EQ(lak_state.CRNF.size(), 6u);
  EXPECT_EQ(lak_state.CAUG.size(), 6u);
  EXPECT_EQ(lak_state.LAK_CONCENTRATION.size(), 6u);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(lak_state.LAK_CONCENTRATION(i), 0.0f) << i;
}

TEST_F(lake_transport_test, AdvanceClearsTheFlagsOfTheInterfacesInUseOnlyWithTransport) {
  grid(2, 3, 3, {20.0, 10.0, 0.0});  // 18 nodes: 9 interfaces
  header_with_transport(1, 1);
  ASSERT_EQ(lak_state.LAK_INTERFACE_TRANSPORT_FLAG.size(), 9u);
  lak_state.LAK_STAGE_INITIAL(1) = 15.0f;
  lak_state.LAK_BOTTOM(1) = 10.0f;
  lak_state.LAK_INTERFACE_COUNT = 4;
  for (int i = 1; i <= 9; ++i) lak_state.LAK_INTERFACE_TRANSPORT_FLAG(i) = 7;
  // Without a transport unit the flags stay as they are.
  sim::LAK_ADVANCE(1, 1, 0);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(lak_state.LAK_INTERFACE_TRANSPORT_FLAG(i), 7) << i;
  // With one, the four interfaces in use are cleared and no flag past them.
  sim::LAK_ADVANCE(1, 2, transport_unit);
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(lak_state.LAK_INTERFACE_TRANSPORT_FLAG(i), i <= 4 ? 0 : 7) << i;
  // No interfaces in use: nothing to clear.
  lak_state.LAK_INTERFACE_COUNT = 0;
  for (int i = 1; i <= 9; ++i) lak_state.LAK_INTERFACE_TRANSPORT_FLAG(i) = 7;
  sim::LAK_ADVANCE(1, 3, transport_unit);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(lak_state.LAK_INTERFACE_TRANSPORT_FLAG(i), 7) << i;
}

}  // namespace
