// The remembered huddle geometry: the file's written and read forms, and the one-time load.
#include <gtest/gtest.h>

#include <thread>

#include "huddle_window/geometry.h"

namespace qv::huddle {
namespace {

// Pins down the text form of a huddle window's place and size, and the holder that keeps them in
// memory. encode_geometry writes one compact object, and decode_geometry reads it back or answers
// nullopt when the text does not give four usable numbers. RememberedGeometry takes its first
// value from a loader that runs a single time; after that, remember replaces what load_once hands
// out.
TEST(HuddleGeometryFile, WrittenCompactInOrderWithWholeNumbersKeepingTheirPoint) {
  EXPECT_EQ(encode_geometry({100, 200, 760, 540}), R"({"x":100.0,"y":200.0,"width":760.0,"height":540.0})");
  EXPECT_EQ(encode_geometry({-12.5, 0.1, 380, 300.25}), R"({"x":-12.5,"y":0.1,"width":380.0,"height":300.25})");
  // Whatever is written reads back to the same numbers.
  for (const Geometry g : {Geometry{0.1 + 0.2, 1.0 / 3, 1e-7, 123456789.125}, Geometry{-0.0, 1e21, 5e-324, 1.7e308}}) {
    // 0.1 + 0.2 and 1.0 / 3 need many digits, 5e-324 is the smallest double above zero and 1.7e308
    // is near the largest, so a dropped digit or a mishandled exponent on either side fails here.
    EXPECT_EQ(decode_geometry(encode_geometry(g)), g);
  }
}

TEST(HuddleGeometryFile, ReadTable) {
  struct Case {
    const char* text;
    std::optional<Geometry> expected;
  };
  // The object form ignores key order and extra keys but not the case of a name; the array form
  // needs exactly four numbers. 1e999 overflows a double and is refused instead of becoming
  // infinity.
  const std::vector<Case> cases = {
      {R"({"x":1.0,"y":2.0,"width":800.0,"height":600.0})", Geometry{1, 2, 800, 600}},
      {" \n\t{\"height\": 600, \"width\": 800, \"y\": 2, \"x\": 1}\r\n", Geometry{1, 2, 800, 600}},
      {R"({"x":1,"y":2,"width":800,"height":600,"monitor":"DP-1","x2":9})", Geometry{1, 2, 800, 600}},
      {"[1, 2, 800.5, 600]", Geometry{1, 2, 800.5, 600}},
      {"[-1920,0,1,1]", Geometry{-1920, 0, 1, 1}},
      {R"({"x":1,"y":2,"width":800})", std::nullopt},  // no height
      {R"({"x":1,"y":2,"width":800,"height":"600"})", std::nullopt},
      {R"({"x":1,"y":2,"width":800,"height":null})", std::nullopt},
      {R"({"X":1,"y":2,"width":800,"height":600})", std::nullopt},
      {"[1,2,3]", std::nullopt},
      {"[1,2,3,4,5]", std::nullopt},
      {"[1,2,3,true]", std::nullopt},
      {"[[1],2,3,4]", std::nullopt},
      {"1e999", std::nullopt},
      {"[1e999,2,3,4]", std::nullopt},
      {R"({"x":1,"y":2,"width":800,"height":600} trailing)", std::nullopt},
      {R"({"x":1,"y":2,"width":800,"height":600)", std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decode_geometry(c.text), c.expected);
  }
}

TEST(RememberedHuddleGeometry, LoadsOnceThenFollowsMovesAndResizes) {
  RememberedGeometry remembered;
  EXPECT_FALSE(remembered.loaded());
  EXPECT_EQ(remembered.current(), std::nullopt);

  int loads = 0;
  auto loader = [&] {
    ++loads;
    return std::optional<Geometry>(Geometry{1, 2, 3, 4});
  };
  EXPECT_EQ(remembered.load_once(loader), (Geometry{1, 2, 3, 4}));
  EXPECT_EQ(remembered.load_once(loader), (Geometry{1, 2, 3, 4}));
  EXPECT_EQ(loads, 1);
  remembered.remember({5, 6, 700, 800});
  // The loader would still answer 1, 2, 3, 4, so this value can only come from remember.
  EXPECT_EQ(remembered.load_once(loader), (Geometry{5, 6, 700, 800}));
  EXPECT_EQ(loads, 1);
}

TEST(RememberedHuddleGeometry, AFailedLoadIsNotRetriedAndOverlappingRequestsLoadOnce) {
  RememberedGeometry remembered;
  std::atomic<int> loads{0};
  auto failing = [&] {
    ++loads;
    // Keeps the first load running while the other threads arrive; without the pause they might
    // come one after another and never overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::optional<Geometry>();
  };
  std::vector<std::thread> requests;
  for (int i = 0; i < 4; ++i) requests.emplace_back([&] { EXPECT_EQ(remembered.load_once(failing), std::nullopt); });
  for (auto& t : requests) t.join();
  EXPECT_EQ(loads.load(), 1);
  // A load that found nothing still counts as done, which is what keeps later requests from
  // running the loader again.
  EXPECT_TRUE(remembered.loaded());
  EXPECT_EQ(remembered.current(), std::nullopt);
}

}  // namespace
}  // namespace qv::huddle
