// The names borven-vram's map and JSON show, worked out from the path, the
// working directory and the two roots alone; the words over a set's map.
#include "vram_forms.h"

#include <string>

#include "tim_fixture.h"

namespace {

TEST(ShownNameTest, NamesAreRelativeToTheirTreeOrAsGiven)
{
  struct row {
    const char* path;
    const char* working;
    const char* root;
    const char* build_root;
    const char* shown;
  };
  const row rows[] = {
      {"/src/gfx/a.tim", "/", "/src", "", "gfx/a.tim"},
      {"/src/gfx/a.tim", "/", "/src/", "", "gfx/a.tim"},
      {"gfx/a.tim", "/src", "/src", "", "gfx/a.tim"},
      {"../src/./gfx//a.tim", "/work", "/src", "", "gfx/a.tim"},
      {"gfx/a.tim", "/src", ".", "", "gfx/a.tim"},
      {"/src/gfx/a.tim", "/elsewhere", "../src", "", "gfx/a.tim"},
      // The build tree first, when it lies inside the source tree.
      {"/src/build/gfx/sky.tim", "/", "/src", "/src/build",
       "<build>/gfx/sky.tim"},
      {"/build/gfx/sky.tim", "/", "/src", "/build", "<build>/gfx/sky.tim"},
      // Outside both, or a root only by its name's start: as given.
      {"/srcx/a.tim", "/", "/src", "", "/srcx/a.tim"},
      {"../other/./a.tim", "/src", "/src", "/build", "../other/./a.tim"},
      {"/src", "/", "/src", "", "/src"},
      {"/src/a.tim", "/", "", "", "/src/a.tim"},
      {"/src/../etc/a.tim", "/", "/src", "", "/src/../etc/a.tim"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path + std::string(" from ") + r.working);
    EXPECT_EQ(shown_name(r.path, {r.working, r.root, r.build_root}), r.shown);
  }
}

// The heading over a set's map counts as the page's lines do: a set of one
// TIM over one reserved area is "1 TIM, 1 reserved area, 1 warning".
TEST(VramMapTest, ASetOfOneCountsInTheSingular)
{
  vram_layout layout;
  vram_tim tim;
  tim.name = "a.tim";
  tim.image = {0, 0, 16, 16};
  layout.tims.push_back(tim);
  layout.reserved.push_back({"buffer", {0, 0, 320, 240}});
  resident_set solo;
  solo.name = "solo";
  solo.tims = {0};
  solo.reserved = {0};
  layout.sets.push_back(solo);
  const std::string map = vram_map_text(check_vram(layout));
  EXPECT_NE(map.find(">set solo: 1 TIM, 1 reserved area, 1 warning, 0 shared<"),
            std::string::npos)
      << map;
}

}  // namespace
