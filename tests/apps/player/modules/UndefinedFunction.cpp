// A logic module that calls a C++ function nobody defines, linked without --no-undefined (as a
// module built outside keel_add_logic_module may be): the player's load must name the function.
namespace team {
int Score(int level);
}

extern "C" int keel_test_team_entry() { return team::Score(1); }
